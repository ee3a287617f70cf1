// Messages and datagrams of the game-stream protocol (docs/protocols/gs.md) and their one codec,
// shared by GsConnect and GsServer. Encoders return whole frames or datagrams; decoders return
// false for malformed input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GsConnect.h"
#include "net/Frame.h"

namespace Ostrel::gs {

constexpr uint32_t kMagic = 0x4F475353;  // "OGSS"
constexpr uint16_t kVersion = 1;
constexpr uint32_t kMaxPayload = 4 * 1024 * 1024;
constexpr size_t kMaxMediaUnit = kMaxPayload - 13;  // TCP media header is 13 bytes
constexpr size_t kMaxName = 256;
constexpr size_t kMaxToken = 512;
constexpr size_t kMaxArgs = 1024;
constexpr size_t kMaxText = 4096;
// What a peer that has not finished its handshake may announce: a HELLO with every string at its
// limit is 2361 bytes; the rest is room for fields a later client may add.
constexpr uint32_t kMaxHelloPayload = 8192;
static_assert(4 + 2 + 1 + 4 * 3 + (4 + kMaxName) * 3 + (4 + kMaxToken) + 2 + 2 + 4 + 2 + 4 + 2 + 2 +
                      (4 + kMaxArgs) <=
                  kMaxHelloPayload,
              "a full hello fits before the handshake");
// HELLO_ACK refusal reason of the server half itself: its table of accepted sessions is full.
constexpr int32_t kReasonServerFull = 503;

enum MsgType : uint16_t {
    kHello = 0x0001,
    kBye = 0x0002,
    kPing = 0x0003,
    kSetAvc = 0x0010,
    kSetBitrate = 0x0011,
    kKeyframeRequest = 0x0012,
    kPad = 0x0020,
    kKey = 0x0021,
    kMouseClick = 0x0022,
    kMouseMove = 0x0023,
    kText = 0x0024,

    kHelloAck = 0x8001,
    kServerBye = 0x8002,
    kPong = 0x8003,
    kUdpReady = 0x8004,
    kRejected = 0x8010,
    kEnded = 0x8011,
    kCountdown = 0x8012,
    kVideo = 0x8020,
    kAudio = 0x8021,
};

enum HelloResult : int32_t { kAccepted = 0, kRefused = 1, kBadVersion = 2 };

struct Hello {
    uint16_t version = kVersion;
    bool udp = false;
    int32_t battleId = 0, userId = 0, gameId = 0;
    std::string deviceId, loginToken, nickname;
    uint16_t width = 0, height = 0;
    int32_t bitrate = 0;
    uint16_t fps = 0;
    int32_t clientType = 0;
    uint16_t apiMajor = 0, apiMinor = 0;
    std::string gameArgs, clientTag;
};

struct HelloAck {
    uint16_t version = kVersion;
    int32_t result = kAccepted;
    int32_t reason = 0;
    uint64_t token = 0;
    uint16_t udpPort = 0;
};

struct MediaUnit {
    uint32_t frameId = 0;
    bool key = false;
    uint64_t captureUs = 0;
    const uint8_t* data = nullptr;
    size_t len = 0;
};

struct Pad {
    uint32_t seq = 0;
    uint16_t index = 0;
    GsConnect::XINPUT_GAMEPAD pad{};
};

std::vector<uint8_t> EncodeHello(const Hello& h);
bool DecodeHello(const uint8_t* p, size_t n, Hello* out);
std::vector<uint8_t> EncodeHelloAck(const HelloAck& a);
bool DecodeHelloAck(const uint8_t* p, size_t n, HelloAck* out);
using net::EncodeEmpty;
using net::EncodeU64;  // kPing, kPong
using net::DecodeU64;
using net::EncodeInts;
// Exactly `count` 32-bit ints (kRejected, kEnded, kCountdown, kSetBitrate, kKey, kMouse...).
using net::DecodeInts;
std::vector<uint8_t> EncodeAvc(bool audio, bool video, bool cursor);
bool DecodeAvc(const uint8_t* p, size_t n, bool* audio, bool* video, bool* cursor);
std::vector<uint8_t> EncodeText(const std::string& text);
bool DecodeText(const uint8_t* p, size_t n, std::string* text);
// TCP-mode media (kVideo, kAudio); the decoded unit points into p.
std::vector<uint8_t> EncodeMedia(uint16_t type, const MediaUnit& u);
bool DecodeMedia(const uint8_t* p, size_t n, MediaUnit* out);
std::vector<uint8_t> EncodePadFrame(const Pad& pad);
bool DecodePadBody(const uint8_t* p, size_t n, Pad* out);

// ---- UDP ----
constexpr uint16_t kUdpMagic = 0x4753;  // "GS"
constexpr uint8_t kUdpVersion = 1;
constexpr size_t kUdpHeader = 12;
constexpr size_t kMaxDatagram = 1400;
constexpr size_t kFragmentPayload = 1200;
constexpr uint16_t kMaxFragments = 3600;
constexpr uint32_t kMaxUdpFrame = 4 * 1024 * 1024;

enum UdpKind : uint8_t { kUdpVideo = 1, kUdpAudio = 2, kUdpHello = 3, kUdpPad = 4 };

struct Fragment {
    uint32_t seq = 0;
    uint32_t frameId = 0;
    uint16_t index = 0;
    uint16_t count = 0;
    uint8_t flags = 0;  // bit 0: key frame
    uint64_t captureUs = 0;
    uint32_t frameSize = 0;
    const uint8_t* data = nullptr;
    size_t len = 0;
};

// Header check: magic, version and a known kind; *kind and *token are set. False drops it.
bool ParseDatagramHeader(const uint8_t* p, size_t n, uint8_t* kind, uint64_t* token);
// Fragment fields, with the consistency checks of the format (index < count, sizes).
bool ParseFragment(const uint8_t* p, size_t n, Fragment* out);
bool ParsePadDatagram(const uint8_t* p, size_t n, Pad* out);
std::vector<uint8_t> EncodeUdpHello(uint64_t token);
std::vector<uint8_t> EncodePadDatagram(uint64_t token, const Pad& pad);
// Cuts a frame into datagrams, numbering them from *seq; calls emit for each.
void FragmentFrame(uint8_t kind, uint64_t token, uint32_t* seq, uint32_t frameId, bool key,
                   uint64_t captureUs, const uint8_t* data, size_t len,
                   const std::function<void(std::vector<uint8_t>)>& emit);

}  // namespace Ostrel::gs
