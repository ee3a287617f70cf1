#include "LatencyLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <SLES/OpenSLES_Desktop.h>

#include "AudioOnset.h"
#include "FrameStamp.h"
#include "StreamStats.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "render/Renderer.h"

namespace latency {

namespace {

// Engine thread only, like everything here.
struct State {
    std::FILE* file = nullptr;
    bool watching = false;
    bool pending = false;  // a picture was drawn since the last present
    bool presentPending = false;  // its stamp was read from the drawn frame; the present comes next
    bool stampRead = false;
    stamp::FrameStamp stamp;
    FrameTimes times;
    int padSlot = -1;
    // Maps a pad sequence number to the time it was sent; may be empty, and the column is then 0.
    std::function<int64_t(uint16_t)> padSentTime;
    std::vector<uint8_t> pixels;  // the stamp's rectangle, reused
    long lines = 0;
};

State& S() {
    static State s;
    return s;
}

// Whether the file is open, for MarkAt on other threads (written on the engine thread).
std::atomic<bool> g_logOpen{false};

// The leading # tells marks from sample lines. A mark that arrives after the log has closed is
// dropped.
void WriteMark(const char* name, int64_t atUs) {
    State& s = S();
    if (!s.file || !name) return;
    std::fprintf(s.file, "#%s,%lld\n", name, static_cast<long long>(atUs));
}

// The stand-in's sink thread (one sink plays at a time): sound starts, at the time they are heard.
media::AudioOnset g_playedOnset;

void OnPlayed(void*, const void* pcm, SLuint32 len, const SLDesktopPcmFormat* format, int64_t playedUs) {
    if (!pcm || !format || format->bitsPerSample != 16 || format->frameSize == 0 || format->sampleRate == 0) return;
    const int frames = static_cast<int>(len / format->frameSize);
    const int at = g_playedOnset.Feed(static_cast<const int16_t*>(pcm), frames, static_cast<int>(format->channels),
                                      static_cast<int>(format->sampleRate));
    if (at >= 0) MarkAt("audio_played", playedUs + int64_t(at) * 1000000 / int64_t(format->sampleRate));
}

// Before the present: the stamp is read from the frame while its pixels are still there.
void OnDrawn(engine::Renderer* renderer) {
    State& s = S();
    if (!s.pending) return;
    s.pending = false;
    s.presentPending = true;
    const stamp::Rect r = stamp::Place(1280, 720);
    s.stampRead = renderer && renderer->readPixelsRect(r.x, r.y, r.w, r.h, s.pixels) &&
                  stamp::Read(s.pixels.data(), r.w * 4, r.w, r.h, false, &s.stamp);
}

void OnPresented(engine::Renderer*) {
    State& s = S();
    if (!s.presentPending) return;
    s.presentPending = false;
    const int64_t presentedUs = stamp::NowUs();
    const bool read = s.stampRead;
    const stamp::FrameStamp& st = s.stamp;
    const int64_t captureUs = read ? stamp::Unwrap(st.captureUs, presentedUs) : 0;
    if (s.watching) media::StreamStats::Get().OnPictureShown(presentedUs, read ? presentedUs - captureUs : -1);
    if (!s.file) return;
    long padSeq = -1;
    int64_t padSentUs = 0;
    if (read && s.padSlot >= 0 && s.padSlot < 2) {
        padSeq = st.padSeq[s.padSlot];
        if (s.padSentTime) padSentUs = s.padSentTime(st.padSeq[s.padSlot]);
    }
    const FrameTimes& t = s.times;
    const int64_t frameStartUs = engine::Director::getInstance()->getFrameStartMicros();
    const int64_t frameUs = frameStartUs > 0 && frameStartUs <= presentedUs ? presentedUs - frameStartUs : 0;
    std::fprintf(s.file, "%lld,%lld,%lld,%lld,%lld,%lld,%ld,%lld,%lld\n", static_cast<long long>(captureUs),
                 static_cast<long long>(t.receivedUs), static_cast<long long>(t.decodedUs),
                 static_cast<long long>(t.handedUs), static_cast<long long>(t.drawnUs),
                 static_cast<long long>(presentedUs), padSeq, static_cast<long long>(padSentUs),
                 static_cast<long long>(frameUs));
    // Flushed now and then, so that a run that is killed keeps most of its samples.
    if (++s.lines % 32 == 0) std::fflush(s.file);
}

// The director's hook is set while anyone looks at presented pictures.
void Rehook() {
    State& s = S();
    s.pending = false;
    s.presentPending = false;
    const bool on = s.file || s.watching;
    engine::Director::getInstance()->setFrameDrawnHook(on ? OnDrawn : nullptr);
    engine::Director::getInstance()->setFramePresentedHook(on ? OnPresented : nullptr);
}

}  // namespace

bool Start(const std::string& path, std::string* error) {
    Stop();
    State& s = S();
    s.file = std::fopen(path.c_str(), "w");
    if (!s.file) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fputs("capture_us,received_us,decoded_us,handed_us,drawn_us,presented_us,pad_seq,pad_sent_us,frame_us\n",
               s.file);
    s.lines = 0;
    g_logOpen = true;
    slDesktopSetPlayedCallback(&OnPlayed, nullptr);
    Rehook();
    return true;
}

void Stop() {
    State& s = S();
    if (!s.file) return;
    slDesktopSetPlayedCallback(nullptr, nullptr);  // no call in flight after this
    std::fclose(s.file);
    s.file = nullptr;
    g_logOpen = false;
    Rehook();
}

bool Enabled() { return S().file != nullptr || S().watching; }

void SetWatching(bool watching) {
    S().watching = watching;
    Rehook();
}

void NoteFrameDrawn(const FrameTimes& times) {
    State& s = S();
    if (!s.file && !s.watching) return;
    // A second picture before the present replaces the first, so only the last one drawn is
    // measured.
    s.times = times;
    s.pending = true;
}

void SetPadSource(int slot, std::function<int64_t(uint16_t)> sentTimeUs) {
    S().padSlot = slot;
    S().padSentTime = std::move(sentTimeUs);
}

void ClearPadSource() { SetPadSource(-1, nullptr); }

void Mark(const char* name) { WriteMark(name, stamp::NowUs()); }

// The name is captured as a pointer and read later on the main thread, so it must outlive the
// call, as a string literal does. The time is the caller's, so the queue's delay does not shift
// it.
void MarkAt(const char* name, int64_t atUs) {
    if (!name || !g_logOpen.load()) return;
    engine::Director::getInstance()->getScheduler()->performFunctionInMainThread(
        [name, atUs] { WriteMark(name, atUs); });
}

bool AudioMarksWanted() { return g_logOpen.load(std::memory_order_relaxed); }

// Counts sample lines, not marks or the header, and keeps its value after Stop until the next
// successful Start.
long LinesWritten() { return S().lines; }

}  // namespace latency
