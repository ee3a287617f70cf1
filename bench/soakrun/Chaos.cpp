#include "Chaos.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace soak {

const char* FaultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::NginxKilled: return "nginx_killed";
    case FaultKind::PublisherPaused: return "publisher_paused";
    case FaultKind::GameDropped: return "game_dropped";
    case FaultKind::DatagramLoss: return "datagram_loss";
    case FaultKind::SimulatorRestarted: return "simulator_restarted";
    }
    return "?";
}

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ChaosPlan::ChaosPlan(uint32_t seed, double firstSeconds, double minGap, double maxGap)
    : rng_(seed), next_(firstSeconds), minGap_(minGap), maxGap_(std::max(minGap, maxGap)) {}

int ChaosPlan::randomMs(int lo, int hi) { return lo + int(rng_() % uint32_t(hi - lo + 1)); }

FaultKind ChaosPlan::take() {
    if (bag_.empty()) {
        bag_ = {FaultKind::NginxKilled, FaultKind::PublisherPaused, FaultKind::GameDropped, FaultKind::DatagramLoss,
                FaultKind::SimulatorRestarted};
        std::shuffle(bag_.begin(), bag_.end(), rng_);
    }
    FaultKind k = bag_.back();
    bag_.pop_back();
    next_ += minGap_ + (maxGap_ - minGap_) * double(rng_() % 1000) / 1000.0;
    return k;
}

namespace {

// One HTTP/1.0 exchange on loopback, 3 s at most.
bool Exchange(int port, const std::string& request, int* status, std::string* body) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        close(fd);
        return false;
    }
    std::string got;
    char buf[8192];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, size_t(n));
    close(fd);
    size_t sp = got.find(' '), end = got.find("\r\n\r\n");
    if (got.compare(0, 5, "HTTP/") != 0 || sp == std::string::npos || end == std::string::npos) return false;
    if (status) *status = std::atoi(got.c_str() + sp + 1);
    if (body) *body = got.substr(end + 4);
    return true;
}

int LatestNginx(const std::string& simLog) {
    std::ifstream in(simLog);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str(), mark = "nginx started (pid ";
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + mark.size());
}

}  // namespace

bool ControlPost(int webPort, const std::string& route, const std::string& json, int* status, std::string* body) {
    return Exchange(webPort,
                    "POST /control/" + route + " HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(json.size()) + "\r\n\r\n" + json,
                    status, body);
}

bool ControlGet(int webPort, const std::string& route, std::string* body) {
    int status = 0;
    return Exchange(webPort, "GET /control/" + route + " HTTP/1.0\r\n\r\n", &status, body) && status == 200;
}

void Inject(Fault* f, int webPort, const std::string& simLog, std::mt19937* rng) {
    auto ms = [rng](int lo, int hi) { return lo + int((*rng)() % uint32_t(hi - lo + 1)); };
    int status = 0;
    std::string body;
    f->startUs = f->endUs = NowUs();
    switch (f->kind) {
    case FaultKind::NginxKilled: {
        const int down = ms(300, 3000);
        const int pid = LatestNginx(simLog);
        ControlPost(webPort, "nginx", "{\"restart_delay_ms\":" + std::to_string(down) + "}", &status, &body);
        f->startUs = NowUs();
        f->applied = pid > 0 && status == 200 && kill(-pid, SIGKILL) == 0;
        f->endUs = f->startUs + int64_t(down) * 1000;
        f->note = f->applied ? "nginx (pid " + std::to_string(pid) + ") killed, " + std::to_string(down) + " ms down"
                             : "no nginx to kill";
        return;
    }
    case FaultKind::PublisherPaused: {
        const int pause = ms(500, 4000);
        f->applied = ControlPost(webPort, "publisher", "{\"arena_id\":101,\"pause_ms\":" + std::to_string(pause) + "}",
                                 &status, &body) && status == 200;
        f->endUs = f->startUs + int64_t(pause) * 1000;
        f->note = f->applied ? "arena 101's publisher paused " + std::to_string(pause) + " ms"
                             : "no fight in arena 101 (status " + std::to_string(status) + ")";
        return;
    }
    case FaultKind::GameDropped: {
        ControlPost(webPort, "game", "{\"arena_id\":101,\"message\":\"drop\",\"slot\":-1}", &status, &body);
        rapidjson::Document d;
        d.Parse(body.c_str());
        const int delivered = d.IsObject() && d.HasMember("delivered") && d["delivered"].IsInt() ? d["delivered"].GetInt() : 0;
        f->applied = status == 200 && delivered > 0;
        f->note = f->applied ? std::to_string(delivered) + " game session(s) dropped" : "no game session in arena 101";
        return;
    }
    case FaultKind::DatagramLoss: {
        const int lossMs = ms(1000, 5000), percent = ms(10, 60);
        f->applied = ControlPost(webPort, "game_loss",
                                 "{\"percent\":" + std::to_string(percent) + ",\"ms\":" + std::to_string(lossMs) +
                                     ",\"both\":true}",
                                 &status, &body) && status == 200;
        f->endUs = f->startUs + int64_t(lossMs) * 1000;
        f->note = std::to_string(percent) + " % of the datagrams lost both ways for " + std::to_string(lossMs) + " ms";
        return;
    }
    case FaultKind::SimulatorRestarted: return;  // the caller restarts the process
    }
}

Place PlaceOf(int webPort, const std::string& deviceId) {
    std::string body;
    if (!ControlGet(webPort, "state", &body)) return Place::None;
    rapidjson::Document d;
    d.Parse(body.c_str());
    if (!d.IsObject() || !d.HasMember("accounts") || !d["accounts"].IsArray() || !d.HasMember("arenas") ||
        !d["arenas"].IsArray())
        return Place::None;
    int id = 0;
    for (const auto& a : d["accounts"].GetArray())
        if (a.IsObject() && a.HasMember("device_id") && a["device_id"].IsString() && deviceId == a["device_id"].GetString() &&
            a.HasMember("id") && a["id"].IsInt())
            id = a["id"].GetInt();
    if (id <= 0) return Place::None;
    auto holds = [id](const rapidjson::Value& list, const char* key) {
        if (!list.IsArray()) return false;
        for (const auto& e : list.GetArray()) {
            if (e.IsInt() && e.GetInt() == id) return true;
            if (e.IsObject() && e.HasMember(key) && e[key].IsInt() && e[key].GetInt() == id) return true;
        }
        return false;
    };
    Place place = Place::None;
    for (const auto& a : d["arenas"].GetArray()) {
        if (!a.IsObject()) continue;
        if (a.HasMember("battle") && a["battle"].IsObject() && a["battle"].HasMember("fighters") &&
            holds(a["battle"]["fighters"], "account_id"))
            return Place::Fighting;
        if (a.HasMember("queue") && holds(a["queue"], "account_id")) place = Place::Queued;
    }
    return place;
}

void JudgePictures(std::vector<Fault>* faults, const std::vector<int64_t>& presented,
                   const std::vector<int64_t>& liveLeft, const std::vector<int64_t>& gameStopped) {
    constexpr int64_t kShownBefore = 1500000;  // a picture this shortly before: the client was watching
    for (Fault& f : *faults) {
        auto before = std::lower_bound(presented.begin(), presented.end(), f.startUs - kShownBefore);
        f.pictureBefore = before != presented.end() && *before <= f.startUs;
        auto back = std::upper_bound(presented.begin(), presented.end(), f.endUs);
        f.pictureBackUs = back == presented.end() ? 0 : *back;
        f.longestGapUs = 0;
        f.roadLeftUs = 0;
        auto firstIn = [&f](const std::vector<int64_t>& marks) -> int64_t {
            auto at = std::lower_bound(marks.begin(), marks.end(), f.startUs);
            return f.pictureBackUs && at != marks.end() && *at <= f.pictureBackUs ? *at : 0;
        };
        const bool endsFights = f.kind == FaultKind::GameDropped || f.kind == FaultKind::SimulatorRestarted;
        const int64_t left = firstIn(liveLeft), stopped = endsFights ? 0 : firstIn(gameStopped);
        f.roadLeftUs = left && stopped ? std::min(left, stopped) : std::max(left, stopped);
        if (!f.pictureBefore || !f.pictureBackUs) continue;
        auto it = std::upper_bound(presented.begin(), presented.end(), f.startUs);
        int64_t previous = *(it - 1);
        for (; it != presented.end() && *it <= f.pictureBackUs; ++it) {
            f.longestGapUs = std::max(f.longestGapUs, *it - previous);
            previous = *it;
        }
    }
}

bool ReadStore(const std::string& path, std::vector<std::pair<std::string, std::string>>* out) {
    out->clear();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT key, CAST(value AS TEXT) FROM kv ORDER BY key", -1, &st, nullptr) == SQLITE_OK;
    while (ok) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            ok = false;
            break;
        }
        const unsigned char* k = sqlite3_column_text(st, 0);
        const unsigned char* v = sqlite3_column_text(st, 1);
        out->emplace_back(k ? reinterpret_cast<const char*>(k) : "", v ? reinterpret_cast<const char*>(v) : "");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

}  // namespace soak
