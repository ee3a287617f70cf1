#include "ArenaRoom.h"

#include "FrameStamp.h"
#include "Log.h"
#include "RtmpPublisher.h"
#include "SyncCheck.h"
#include "TaskThread.h"
#include "World.h"

namespace sim {

namespace {
constexpr int kSampleRate = 44100;
constexpr int kSamplesPerFrame = kSampleRate / FightGame::kFps;  // 1470
using Clock = std::chrono::steady_clock;
}  // namespace

ArenaRoom::ArenaRoom(World& world, int arenaId, const RoomSettings& settings)
    : world_(world), arenaId_(arenaId), settings_(settings), pcm_(size_t(kSamplesPerFrame) * 2),
      syncCheck_(settings.syncCheck) {}

ArenaRoom::~ArenaRoom() { stop(); }

void ArenaRoom::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    if (!encoder_) encoder_.reset(new TaskThread);
    if (!publishThread_ && !settings_.rtmpUrl.empty()) publishThread_.reset(new TaskThread);
    thread_ = std::thread([this] { run(); });
}

void ArenaRoom::stop() {
    stopping_ = true;
    // The frame thread is joined first because it uses both helper threads; the publish thread
    // goes before publisher_ because publish() works on it.
    if (thread_.joinable()) thread_.join();
    encoder_.reset();
    publishThread_.reset();  // waits for a publish in progress
    publisher_.reset();
}

void ArenaRoom::battleStarted(const Battle& battle) {
    std::lock_guard<std::mutex> lock(mu_);
    // There is one waiting place: a second call before the next frame replaces the battle that was
    // waiting.
    pendingStart_ = true;
    pendingBattle_ = battle;
}

void ArenaRoom::battleEnded(int battleId) {
    std::lock_guard<std::mutex> lock(mu_);
    // A battle that ends before a frame took it up is never started.
    if (pendingStart_ && pendingBattle_.id == battleId) pendingStart_ = false;
    if (battleId_ != battleId) return;
    // Ended from outside (control): the fighters' games are over.
    GameCommand over;
    over.kind = GameCommand::Kind::Ended;
    over.reason = 9;
    send(-1, over);
    for (Slot& s : slots_) s.link.reset();
    battleId_ = 0;
    if (pendingStart_) return;  // a successor already waits for the next frame: it takes over
    pendingStart_ = true;       // to idle
    pendingBattle_ = Battle();
    // Id 0 sends applyPending down its idle branch, after it has cleared both slots and the round
    // flag.
    pendingBattle_.id = 0;
}

void ArenaRoom::attach(int battleId, int slot, std::shared_ptr<FighterLink> link) {
    if (slot < 0 || slot > 1) return;
    std::lock_guard<std::mutex> lock(mu_);
    // A link is also accepted for a battle still pending; linkBattle lets applyPending keep it
    // when the slots are rebuilt.
    if (battleId != battleId_ && !(pendingStart_ && pendingBattle_.id == battleId)) return;
    slots_[slot].link = std::move(link);
    slots_[slot].linkBattle = battleId;
    slots_[slot].lastInput = now();
}

void ArenaRoom::pad(int battleId, int slot, const PadState& state) {
    if (slot < 0 || slot > 1) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (battleId != battleId_) return;
    Slot& s = slots_[slot];
    s.pad = state;
    s.padChanged = true;
    s.lastInput = s.padAt = now();
    ++s.padCount;
    if (s.recentButtons.size() >= PadReport::kRecent) s.recentButtons.erase(s.recentButtons.begin());
    s.recentButtons.push_back(state.buttons);
    if (s.recentControllers.size() >= PadReport::kRecent) s.recentControllers.erase(s.recentControllers.begin());
    s.recentControllers.push_back(state.controller);
}

bool ArenaRoom::padReport(BattlePads* out) const {
    std::lock_guard<std::mutex> lock(mu_);
    if (battleId_ == 0) return false;
    const auto t = now();
    out->battleId = battleId_;
    for (int i = 0; i < 2; ++i) {
        const Slot& s = slots_[i];
        PadReport& r = out->slots[i];
        r = PadReport();
        r.accountId = s.accountId;
        r.count = s.padCount;
        r.last = s.pad;
        r.recentButtons = s.recentButtons;
        r.recentControllers = s.recentControllers;
        if (s.padCount > 0) r.ageMs = std::chrono::duration_cast<std::chrono::milliseconds>(t - s.padAt).count();
    }
    return true;
}

int ArenaRoom::inject(int slot, const GameCommand& command) {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (int i = 0; i < 2; ++i)
        if ((slot < 0 || slot == i) && slots_[i].link && !slots_[i].link->closed()) ++n;
    // Queued rather than sent, so it goes out with the next frame. n counts the links open now,
    // and nothing is queued when it is 0.
    if (n) pendingCommands_.emplace_back(slot, command);
    return n;
}

void ArenaRoom::pausePublishing(int ms) {
    const auto until = ms > 0 ? now() + std::chrono::milliseconds(ms) : std::chrono::steady_clock::time_point();
    // Kept as nanoseconds of the room's clock in one number, with 0 for not paused; a zero or
    // negative ms therefore resumes at once.
    publishPausedUntil_ = ms > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count() : 0;
    logLine("arena %d: publishing paused for %d ms", arenaId_, ms);
}

void ArenaRoom::resizePublishing(int width, int height) {
    publishSize_ = width > 0 && height > 0 ? uint32_t(width) << 16 | uint32_t(height) : 0;
    logLine("arena %d: the live picture to be %dx%d", arenaId_, width > 0 ? width : canvas_.width(),
            height > 0 ? height : canvas_.height());
}

bool ArenaRoom::publishingPaused() const {
    const int64_t until = publishPausedUntil_.load();
    return until != 0 && std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count() < until;
}

std::chrono::steady_clock::time_point ArenaRoom::now() const {
    // With a clock in the settings, the fighter waits, kicks and publish retries follow it; run()
    // keeps pacing by the steady clock.
    return settings_.clock ? settings_.clock() : Clock::now();
}

void ArenaRoom::step(int n) {
    // frame() uses the game and canvas without a lock, so this must not run beside the thread from
    // start().
    for (int i = 0; i < n; ++i) frame();
}

void ArenaRoom::run() {
    auto next = Clock::now();
    const auto period = std::chrono::microseconds(1000000 / FightGame::kFps);
    while (!stopping_) {
        frame();
        next += period;
        auto now = Clock::now();
        // At 30 frames a second the period is 33333 microseconds: a lag of up to 99999 is made up
        // by shorter sleeps, beyond that the schedule restarts from now.
        if (next < now - period * 3) next = now;  // fell behind: do not try to catch up in a burst
        std::this_thread::sleep_until(next);
    }
}

void ArenaRoom::send(int slot, const GameCommand& c) {
    // mu_ held by the caller.
    for (int i = 0; i < 2; ++i)
        if ((slot < 0 || slot == i) && slots_[i].link) slots_[i].link->message(c);
}

void ArenaRoom::applyPending() {
    Battle b;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        start = pendingStart_;
        b = pendingBattle_;
        pendingStart_ = false;
    }
    if (!start) return;
    // Who is a bot is the World's to say; looked up without the room's lock (lock order: room, then world).
    bool bot[2] = {false, false};
    std::string names[2];
    for (int i = 0; i < 2; ++i) {
        Account acc;
        if (b.fighters[i].accountId > 0 && world_.account(b.fighters[i].accountId, &acc)) {
            bot[i] = acc.bot;
            names[i] = acc.nickname;
        }
    }
    std::lock_guard<std::mutex> lock(mu_);
    battleId_ = b.id;
    for (int i = 0; i < 2; ++i) {
        // A fresh Slot drops the pads, counters and link of the battle before.
        Slot s;
        s.accountId = b.fighters[i].accountId;
        s.bot = bot[i];
        // A session already attached for this very battle stays (it may come before the call).
        if (slots_[i].link && slots_[i].linkBattle == b.id && b.id != 0) {
            s.link = slots_[i].link;
            s.linkBattle = b.id;
        }
        s.lastInput = now();
        slots_[i] = s;
    }
    roundStarted_ = false;
    calledAt_ = now();
    if (b.id == 0) {
        game_.setIdle("WAITING FOR FIGHTERS");
    } else {
        game_.setIdle("GET READY");
        logLine("arena %d: battle %d called (%d vs %d)", arenaId_, b.id, b.fighters[0].accountId, b.fighters[1].accountId);
    }
    names_[0] = names[0].empty() ? "CPU" : names[0];
    names_[1] = names[1].empty() ? "CPU" : names[1];
}

void ArenaRoom::beginRound() {
    int battle = 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        bool human[2];
        // A slot is played by the computer when it has no account, is a bot, or its fighter has
        // not attached by now.
        for (int i = 0; i < 2; ++i) human[i] = slots_[i].accountId > 0 && !slots_[i].bot && slots_[i].link;
        game_.startRound(names_[0], !human[0], names_[1], !human[1], settings_.countdownSeconds, settings_.roundSeconds);
        // Restarts the kick timers, so the time spent waiting for the other fighter does not count
        // as silence.
        for (int i = 0; i < 2; ++i) slots_[i].lastInput = now();
        GameCommand c;
        c.kind = GameCommand::Kind::Countdown;
        c.start = settings_.countdownSeconds > 0 ? 1 : 0;
        c.count = settings_.countdownSeconds;
        c.red = 3;
        send(-1, c);
        battle = battleId_;
    }
    roundStarted_ = true;
    world_.setPhase(arenaId_, battle, 1);
    logLine("arena %d: battle %d fights", arenaId_, battle);
}

void ArenaRoom::finish(int winner, const std::string& text, int kicked) {
    int battle = 0;
    std::shared_ptr<FighterLink> links[2];
    {
        std::lock_guard<std::mutex> lock(mu_);
        battle = battleId_;
        battleId_ = 0;  // the World's battleEnded for this id finds nothing left to do
        for (int i = 0; i < 2; ++i) {
            // The links are taken out before the slots are cleared, since the fighters still have
            // to hear the result below.
            links[i] = slots_[i].link;
            slots_[i] = Slot();
        }
    }
    roundStarted_ = false;
    game_.setIdle("WAITING FOR FIGHTERS");
    logLine("arena %d: battle %d over: %s", arenaId_, battle, text.c_str());
    // The result is recorded before the fighters hear of it, so what they ask next sees it.
    world_.endBattle(arenaId_, battle, winner, text);
    for (int i = 0; i < 2; ++i) {
        if (!links[i]) continue;
        GameCommand c;
        c.kind = GameCommand::Kind::Ended;
        // The kicked slot gets reason 4 and the other 9; with kicked at -1 both get 9.
        c.reason = i == kicked ? 4 : 9;
        links[i]->message(c);
    }
}

void ArenaRoom::frame() {
    applyPending();
    const auto now = this->now();
    bool ready = false, battle = false;
    int kicked = -1;
    std::vector<std::pair<int, GameCommand>> commands;
    {
        std::lock_guard<std::mutex> lock(mu_);
        battle = battleId_ != 0;
        for (Slot& s : slots_)
            if (s.link && s.link->closed()) s.link.reset();
        if (battle && !roundStarted_) {
            ready = true;
            for (const Slot& s : slots_)
                if (s.accountId > 0 && !s.bot && !s.link) ready = false;
            if (now - calledAt_ > std::chrono::milliseconds(settings_.waitFightersMs)) ready = true;
        }
        for (int i = 0; i < 2; ++i) {
            Slot& s = slots_[i];
            // A fighter who came after the round began takes over from the computer.
            if (roundStarted_ && s.link && !s.bot && game_.fighter(i).computer) game_.setComputer(i, false);
            if (s.padChanged) {
                game_.setPad(i, s.pad);
                s.appliedSequence = s.pad.sequence;
            }
            s.padChanged = false;
            if (roundStarted_ && game_.phase() == FightGame::Phase::Fighting && s.link && !s.bot &&
                now - s.lastInput > std::chrono::milliseconds(settings_.kickAfterMs) && kicked < 0)
                kicked = i;
        }
        commands.swap(pendingCommands_);
        for (auto& c : commands) send(c.first, c.second);
    }
    if (ready) beginRound();
    if (kicked >= 0) {
        finish(1 - kicked, names_[kicked] + " was kicked for giving no input.", kicked);
    } else {
        game_.tick();
        if (roundStarted_ && game_.phase() == FightGame::Phase::Over) {
            int w = game_.winner();
            finish(w, w < 0 ? std::string("Draw!") : names_[w] + " wins!", -1);
        }
    }

    game_.render(canvas_);
    const bool check = syncCheck_.load();
    const bool flash = check && synccheck::Flashes(frameIndex_);
    if (flash) synccheck::DrawFlash(canvas_);
    {
        stamp::FrameStamp st;
        st.flash = flash;
        st.captureUs = static_cast<uint32_t>(stamp::NowUs());
        std::lock_guard<std::mutex> lock(mu_);
        for (int i = 0; i < 2; ++i) st.padSeq[i] = static_cast<uint16_t>(slots_[i].appliedSequence);
        stamp::Draw(canvas_.data(), canvas_.width() * 4, canvas_.width(), canvas_.height(), st);
    }
    game_.synthAudio(pcm_.data(), kSamplesPerFrame, kSampleRate);
    if (check) synccheck::Sound(frameIndex_, pcm_.data(), kSamplesPerFrame, kSampleRate);
    // The fighters' encodes run outside the lock (pad input and control are not held up by them)
    // and side by side (the second fighter does not wait for the first one's encode). The links
    // are kept alive by these references if the battle ends meanwhile.
    std::shared_ptr<FighterLink> links[2];
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (int i = 0; i < 2; ++i) links[i] = slots_[i].link;
    }
    auto feed = [this](FighterLink& link) {
        link.frame(canvas_.data(), canvas_.width(), canvas_.height(), frameIndex_);
        link.audio(pcm_.data(), kSamplesPerFrame, kSampleRate);
    };
    if (links[0] && links[1] && encoder_) {
        encoder_->run([&] { feed(*links[1]); });
        feed(*links[0]);
        encoder_->wait();
    } else {
        for (auto& link : links)
            if (link) feed(*link);
    }
    if (!settings_.rtmpUrl.empty()) {
        // The live stream is encoded and written on its own thread, beside the next frame's work.
        // A publish still running (the server is slow) makes this frame skip the live stream.
        if (!publishThread_) {
            publish(canvas_.data(), pcm_.data(), frameIndex_, now);
        } else if (publishThread_->idle()) {
            publishRgba_.assign(canvas_.data(), canvas_.data() + size_t(canvas_.width()) * canvas_.height() * 4);
            publishPcm_.assign(pcm_.begin(), pcm_.end());
            const int64_t index = frameIndex_;
            publishThread_->run([this, index, now] { publish(publishRgba_.data(), publishPcm_.data(), index, now); });
        }
    }
    ++frameIndex_;
    ++frames_;
}

void ArenaRoom::publish(const uint8_t* rgba, const int16_t* pcm, int64_t frameIndex, Clock::time_point now) {
    if (publishingPaused()) {
        if (publisher_ && publisher_->isOpen()) {
            logLine("arena %d: the publisher left the RTMP server", arenaId_);
            publisher_->close();
        }
        return;
    }
    if (!publisher_) publisher_.reset(new RtmpPublisher);
    const uint32_t size = publishSize_.load();
    if (publisher_->isOpen() && size != publishedSize_) {
        logLine("arena %d: the publisher leaves to publish at another size", arenaId_);
        publisher_->close();
        nextPublishTry_ = now;
    }
    if (!publisher_->isOpen() && now >= nextPublishTry_) {
        std::string error;
        const int width = size ? int(size >> 16) : canvas_.width(), height = size ? int(size & 0xffff) : canvas_.height();
        publishedSize_ = size;
        if (!publisher_->open(settings_.rtmpUrl, width, height, FightGame::kFps, settings_.rtmpKbps, kSampleRate, &error,
                              canvas_.width(), canvas_.height())) {
            nextPublishTry_ = publishRetry_.failed(now);
            logLine("arena %d: publishing: %s (again in %d ms)", arenaId_, error.c_str(), publishRetry_.waitMs());
        } else {
            publishRetry_.succeeded();
            publishBase_ = frameIndex;
            logLine("arena %d: publishing to %s (%dx%d)", arenaId_, settings_.rtmpUrl.c_str(), width, height);
        }
    }
    if (!publisher_->isOpen()) return;
    if (liveKeys_.take(frameIndex, liveKeyWanted_.exchange(false))) {
        publisher_->requestKeyFrame();
        ++liveKeysAsked_;
    }
    const bool ok = publisher_->pushVideo(rgba, frameIndex - publishBase_) && publisher_->pushAudio(pcm, kSamplesPerFrame);
    rtmpBytes_ = publisher_->bytesWritten();
    if (!ok) {
        logLine("arena %d: the RTMP server went away", arenaId_);
        publisher_->close();
        nextPublishTry_ = publishRetry_.failed(now);
    }
}

}  // namespace sim
