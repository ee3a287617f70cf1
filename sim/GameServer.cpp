/*
 * Connects streaming sessions to arena rooms. OnAuthorize() checks a session and records it in
 * fighters_; OnSessionReady() then gives it a GsLink with its own encoders and attaches that to
 * the room. From there pictures and sound flow from the room through the link to the session,
 * while pad input goes the other way through OnInput(). Closing a link only sets a flag, which
 * stops its encoding even while someone still holds it. Apart from this, a datagram filter with
 * its own mutex counts the traffic and can drop a share of it for a limited time.
 */
#include "GameServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "ArenaRoom.h"
#include "Encoder.h"
#include "GameHost.h"
#include "Log.h"
#include "World.h"

namespace sim {

namespace {

using Ostrel::server::GsServer;
using Ostrel::server::GsSessionId;

// Bounds for the bitrate a client asks for, at the handshake and later: 100 becomes 256, 50000
// becomes 20000.
constexpr int kMinKbps = 256, kMaxKbps = 20000;

// One fighter's stream: its own encoders, fed by the room's thread.
class GsLink : public FighterLink {
public:
    // A failed encoder is logged but leaves the other one usable, because frame() and audio() each
    // test only their own flag.
    GsLink(GsServer& server, GsSessionId session, int kbps) : server_(server), session_(session) {
        VideoEncoder::Settings vs;
        vs.kbps = kbps;
        vs.gop = 300;  // key frames mostly on request: a lost frame asks for one
        vs.threads = 4;
        std::string error;
        videoOk_ = video_.open(vs, &error);
        audioOk_ = audio_.open(44100, 96, false, &error);
        if (!videoOk_ || !audioOk_) logLine("game server: session %llu: %s", static_cast<unsigned long long>(session), error.c_str());
    }
    void frame(const uint8_t* rgba, int, int, int64_t frameIndex) override {
        if (!videoOk_ || !videoOn_ || closed_) return;
        // Control "statistics": frames stamped as captured lagMs earlier, as if the network held them.
        uint64_t capture = GsServer::CaptureClockUs();
        // With lagMs at 80 the stamp moves back by 80000 microseconds. This ends by itself one
        // second after the last Statistics message.
        if (std::chrono::steady_clock::now() < lagUntil_) capture -= uint64_t(lagMs_) * 1000;
        video_.encode(rgba, frameIndex, [&](const EncodedPacket& p) {
            server_.SendVideo(session_, p.data, static_cast<size_t>(p.size), p.key, capture);
        });
    }
    void audio(const int16_t* pcm, int frames, int) override {
        if (!audioOk_ || !audioOn_ || closed_) return;
        const uint64_t capture = GsServer::CaptureClockUs();
        // Each AAC frame goes with its ADTS header: the client's decoder is opened without an
        // AudioSpecificConfig and finds the stream's configuration there.
        audio_.encode(pcm, frames, [&](const EncodedPacket& p) {
            std::vector<uint8_t> adts = adtsWrap(p.data, p.size, 44100, 2);
            server_.SendAudio(session_, adts.data(), adts.size(), capture);
        });
    }
    void message(const GameCommand& c) override {
        switch (c.kind) {
        case GameCommand::Kind::Rejected: server_.SendRejected(session_, c.reason); break;
        case GameCommand::Kind::Ended: server_.SendEnded(session_, c.reason); break;
        case GameCommand::Kind::Countdown: server_.SendCountdown(session_, c.start, c.count, c.red); break;
        case GameCommand::Kind::Drop: server_.Close(session_); break;
        case GameCommand::Kind::Statistics:
            lagUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            lagMs_ = c.lagMs;
            break;
        }
    }
    bool closed() const override { return closed_; }

    void setBitrate(int kbps) { video_.setBitrate(kbps); }
    void requestKeyFrame() { video_.requestKeyFrame(); }
    void setAvc(bool audio, bool video) {
        audioOn_ = audio;
        // Only a change from off to on asks for a key frame: the client has missed the pictures in
        // between, and later ones could refer to them.
        if (video && !videoOn_) video_.requestKeyFrame();
        videoOn_ = video;
    }
    void close() { closed_ = true; }

private:
    GsServer& server_;
    const GsSessionId session_;
    VideoEncoder video_;   // the room's feeding thread only (frame and audio never overlap)
    AudioEncoder audio_;   // the room's feeding thread only
    bool videoOk_ = false, audioOk_ = false;
    // Set by Statistics messages, which the room sends between the encodes of its frames.
    std::chrono::steady_clock::time_point lagUntil_;
    int lagMs_ = 0;
    std::atomic<bool> audioOn_{true}, videoOn_{true}, closed_{false};
};

}  // namespace

// What a session was granted at the handshake. The link stays null until OnSessionReady(), so it
// has to be tested before use.
struct GameServer::Fighter {
    int arenaId = 0, battleId = 0, slot = -1, kbps = 0;
    std::shared_ptr<GsLink> link;  // once ready
    uint32_t lastPadSequence = 0;
};

GameServer::GameServer(World& world, GameHost& host) : world_(world), host_(host) {}

GameServer::~GameServer() { stop(); }

bool GameServer::start(const std::string& host, int port, std::string* error) {
    GsServer::Options o;
    o.host = host;
    o.port = static_cast<uint16_t>(port);
    if (!server_.Start(o, this)) {
        *error = "the game server cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    server_.SetDatagramFilter([this](bool outgoing, const uint8_t*, size_t) { return passDatagram(outgoing); });
    return true;
}

// Returns true to let the datagram through. It counts before it decides, so sent and received
// include the dropped ones.
bool GameServer::passDatagram(bool outgoing) {
    std::lock_guard<std::mutex> lock(lossMu_);
    if (outgoing) ++loss_.sent;
    else ++loss_.received;
    if (loss_.percent <= 0 || (!outgoing && !lossBothWays_) || std::chrono::steady_clock::now() >= lossUntil_)
        return true;
    // xorshift: reproducible runs, losses spread like a real line's rather than every n-th.
    lossRandom_ ^= lossRandom_ << 13;
    lossRandom_ ^= lossRandom_ >> 7;
    lossRandom_ ^= lossRandom_ << 17;
    // The remainder lies between 0 and 99: at 5 percent the values 0 to 4 drop the datagram, at
    // 100 percent every value does.
    if (lossRandom_ % 100 >= static_cast<uint64_t>(loss_.percent)) return true;
    if (outgoing) ++loss_.droppedOut;
    else ++loss_.droppedIn;
    return false;
}

void GameServer::setDatagramLoss(int percent, int ms, bool bothWays) {
    std::lock_guard<std::mutex> lock(lossMu_);
    loss_.percent = std::min(100, std::max(0, percent));
    lossBothWays_ = bothWays;
    // A negative duration counts as zero, which ends the loss at once. The counters in loss_ carry
    // on across calls.
    lossUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
    // Starting from the same seed on each call repeats the same sequence of draws. The seed must
    // not be zero, as xorshift never leaves zero.
    lossRandom_ = 0x9e3779b97f4a7c15ull;
    logLine("game server: %d %% of the datagrams lost for %d ms (%s)", loss_.percent, ms,
            bothWays ? "both ways" : "to the clients");
}

GameServer::LossReport GameServer::lossReport() const {
    std::lock_guard<std::mutex> lock(lossMu_);
    LossReport r = loss_;
    // Worked out on the copy, because the loss runs out by time alone and percent keeps its value
    // afterwards.
    r.active = r.percent > 0 && std::chrono::steady_clock::now() < lossUntil_;
    return r;
}

void GameServer::stop() {
    // The server is stopped before the table is emptied. Closing the links then keeps any holder
    // of one from encoding further.
    server_.Stop();
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& kv : fighters_)
        if (kv.second->link) kv.second->link->close();
    fighters_.clear();
}

int GameServer::port() const { return server_.Port(); }

size_t GameServer::sessionCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return fighters_.size();
}

// Hands out a shared pointer, so the entry stays valid after the lock is released, even if the
// session is removed meanwhile.
std::shared_ptr<GameServer::Fighter> GameServer::find(GsSessionId session) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = fighters_.find(session);
    return it == fighters_.end() ? nullptr : it->second;
}

int32_t GameServer::OnAuthorize(const Ostrel::server::GsFighterInfo& who) {
    int arenaId = world_.arenaOfBattle(who.battleId);
    if (arenaId == 0) {
        logLine("game server: %s asked for battle %d, which is not running", who.peer.c_str(), who.battleId);
        return kNoSuchBattle;
    }
    Account acc;
    int slot = -1;
    // The token has to belong to the very user id the session claims. Otherwise slot stays -1 and
    // the session is refused like that of a user who is not fighting.
    if (world_.checkToken(who.deviceId, who.loginToken, &acc) && acc.id == who.userId)
        slot = world_.fighterSlot(arenaId, who.battleId, who.userId, who.loginToken);
    if (slot < 0) {
        logLine("game server: user %d is not a fighter of battle %d", who.userId, who.battleId);
        return kNotAFighter;
    }
    auto f = std::make_shared<Fighter>();
    f->arenaId = arenaId;
    f->battleId = who.battleId;
    f->slot = slot;
    f->kbps = std::min(kMaxKbps, std::max(kMinKbps, static_cast<int>(who.bitrate)));
    std::lock_guard<std::mutex> lock(mu_);
    // Recorded before the session is ready, so that OnSessionReady() finds the arena, the slot and
    // the bitrate.
    fighters_[who.session] = f;
    logLine("game server: user %d is P%d of battle %d (%d kbit/s, %s)", who.userId, slot + 1, who.battleId, f->kbps,
            who.udp ? "udp" : "tcp");
    return 0;
}

void GameServer::OnSessionReady(GsSessionId session) {
    auto f = find(session);
    if (!f) return;
    // Uses room() and not findRoom(), so a missing room is created here. Null means that the host
    // is stopped or the arena is unknown.
    auto room = host_.room(f->arenaId);
    if (!room) {
        server_.SendRejected(session, kNoSuchBattle);
        return;
    }
    auto link = std::make_shared<GsLink>(server_, session, f->kbps);
    {
        std::lock_guard<std::mutex> lock(mu_);
        f->link = link;
    }
    room->attach(f->battleId, f->slot, link);
}

void GameServer::OnInput(GsSessionId session, const Ostrel::server::GsInputEvent& input) {
    if (input.kind != Ostrel::server::GsInputEvent::Pad) return;  // the game is played with the pad
    auto f = find(session);
    if (!f) return;
    // Input creates no room; without one it is dropped.
    auto room = host_.findRoom(f->arenaId);
    if (!room) return;
    PadState p;
    p.buttons = static_cast<uint16_t>(input.pad.wButtons & 0xffff);
    p.leftTrigger = input.pad.bLeftTrigger;
    p.rightTrigger = input.pad.bRightTrigger;
    p.lx = input.pad.sThumbLX;
    p.ly = input.pad.sThumbLY;
    p.rx = input.pad.sThumbRX;
    p.ry = input.pad.sThumbRY;
    p.sequence = input.padSequence;
    p.controller = input.padIndex;
    room->pad(f->battleId, f->slot, p);
}

void GameServer::OnBitrate(GsSessionId session, int32_t kbps) {
    auto f = find(session);
    // A change asked for before the link exists is ignored.
    if (!f || !f->link) return;
    const int clamped = std::min(kMaxKbps, std::max(kMinKbps, static_cast<int>(kbps)));
    logLine("game server: P%d of battle %d asks for %d kbit/s", f->slot + 1, f->battleId, clamped);
    f->link->setBitrate(clamped);
}

void GameServer::OnKeyFrameRequest(GsSessionId session) {
    {
        // Counted even for a session without a link, and under lossMu_, as the counter is part of
        // loss_.
        std::lock_guard<std::mutex> lock(lossMu_);
        ++loss_.keyFrameRequests;
    }
    auto f = find(session);
    if (f && f->link) f->link->requestKeyFrame();
}

void GameServer::OnAvc(GsSessionId session, bool audio, bool video, bool) {
    auto f = find(session);
    if (f && f->link) f->link->setAvc(audio, video);
}

void GameServer::OnSessionClosed(GsSessionId session) {
    std::shared_ptr<Fighter> f;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = fighters_.find(session);
        if (it == fighters_.end()) return;
        f = it->second;
        // Taken out of the table under the lock and closed after it, so later lookups of this
        // session find nothing.
        fighters_.erase(it);
    }
    if (f->link) f->link->close();
}

}  // namespace sim
