// Messages of the arena live-server protocol (docs/protocols/als.md) and their one codec, shared
// by AlsConnect and AlsServer. Encoders return whole frames; decoders return false for a
// malformed payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AlsRecords.h"
#include "net/Frame.h"

namespace Ostrel::als {

constexpr uint32_t kMagic = 0x4F414C53;  // "OALS"
constexpr uint16_t kVersion = 1;
constexpr uint32_t kMaxPayload = 256 * 1024;
constexpr size_t kMaxName = 256;
constexpr size_t kMaxToken = 512;
constexpr size_t kMaxShortText = 1024;
constexpr size_t kMaxJsonText = 128 * 1024;
constexpr size_t kMaxComments = 256;
// What a peer that has not finished its handshake may announce: a HELLO with every string at its
// limit is 1050 bytes; the rest is room for fields a later client may add.
constexpr uint32_t kMaxHelloPayload = 4096;
static_assert(4 + 2 + 4 + (4 + kMaxName) * 2 + (4 + kMaxToken) + 4 <= kMaxHelloPayload,
              "a full hello fits before the handshake");

enum MsgType : uint16_t {
    kHello = 0x0001,
    kBye = 0x0002,
    kPing = 0x0003,
    kSwitchArena = 0x0010,
    kJoinQueue = 0x0011,
    kLeaveQueue = 0x0012,
    kQuitArena = 0x0013,
    kSupport = 0x0014,
    kComment = 0x0015,

    kHelloAck = 0x8001,
    kServerBye = 0x8002,
    kPong = 0x8003,
    kSwitchArenaAck = 0x8010,
    kNotify = 0x8100,
};

enum HelloResult : int32_t {
    kHelloAccepted = 0,
    kHelloRefused = 1,
    kHelloBadVersion = 2,
    kHelloMalformed = 3,
};

struct Hello {
    uint16_t version = kVersion;
    int32_t userId = 0;
    std::string nickname;
    std::string deviceId;
    std::string loginToken;
    uint32_t clientVersion = 0;
};

struct HelloAck {
    uint16_t version = kVersion;
    int32_t result = kHelloAccepted;
    std::string text;
};

struct SwitchArenaAck {
    uint32_t requestId = 0;
    als_result_t result;
};

struct CommentRequest {
    int32_t value = 0;
    int32_t type = 0;
    std::string text;
};

// One server push; which members are meaningful depends on type (see ALS_NOTIFY_TYPE).
struct Notification {
    uint16_t type = 0;
    als_result_t result;                  // 1, 2, 4, 6, 7, 8
    std::string text;                     // 9, 10
    als_support_t support;                // 11
    std::vector<als_comment_t> comments;  // 12
};

bool IsKnownNotifyType(uint16_t type);

std::vector<uint8_t> EncodeHello(const Hello& h);
bool DecodeHello(const uint8_t* p, size_t n, Hello* out);
std::vector<uint8_t> EncodeHelloAck(const HelloAck& a);
bool DecodeHelloAck(const uint8_t* p, size_t n, HelloAck* out);
using net::EncodeEmpty;
inline std::vector<uint8_t> EncodePing(uint16_t type, uint64_t clock) {  // kPing or kPong
    return net::EncodeU64(type, clock);
}
inline bool DecodePing(const uint8_t* p, size_t n, uint64_t* clock) {
    return net::DecodeU64(p, n, clock);
}
inline std::vector<uint8_t> EncodeInt(uint16_t type, int32_t v) {  // kSupport, kServerBye
    return net::EncodeInts(type, {v});
}
inline bool DecodeInt(const uint8_t* p, size_t n, int32_t* v) {
    return net::DecodeInts(p, n, v, 1);
}
std::vector<uint8_t> EncodeSwitchArena(uint32_t requestId, int32_t arenaId);
bool DecodeSwitchArena(const uint8_t* p, size_t n, uint32_t* requestId, int32_t* arenaId);
std::vector<uint8_t> EncodeSwitchArenaAck(const SwitchArenaAck& a);
bool DecodeSwitchArenaAck(const uint8_t* p, size_t n, SwitchArenaAck* out);
std::vector<uint8_t> EncodeComment(const CommentRequest& c);
bool DecodeComment(const uint8_t* p, size_t n, CommentRequest* out);
// False when the notification cannot be encoded (unknown type, too many comments).
bool EncodeNotification(const Notification& m, std::vector<uint8_t>* frame);
// A well-formed NOTIFY of an unknown type decodes with only type set (callers skip it).
bool DecodeNotification(const uint8_t* p, size_t n, Notification* out);

}  // namespace Ostrel::als
