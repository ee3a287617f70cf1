# Sourced by the window tests: start_xvfb FIRST LAST SIZE LOG starts an X server on the first free
# display number in FIRST..LAST with one screen of SIZE (e.g. 1280x720x24), adds its pid to `pids`
# (the caller's cleanup kills them) and exports DISPLAY. False when none came up.
start_xvfb() {
  local first=$1 last=$2 size=$3 log=$4 n display=""
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$size" -nolisten tcp >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do xdpyinfo -display ":$n" >/dev/null 2>&1 && { display=":$n"; break; }; sleep 0.05; done
    [ -n "$display" ] && break
  done
  [ -n "$display" ] || return 1
  export DISPLAY="$display"
}
