// What a game session is opened with: the inputs taken from the arena record and the account,
// and the library's description built from them.
#pragma once

#include <cstdint>
#include <string>

#include "GsConnect.h"

namespace streams {

// The stored protocol setting ("protocol").
enum ProtocolSetting : int { PROTOCOL_TCP = 0, PROTOCOL_UDP = 1 };

struct GameSessionInputs {
    // From the current arena record.
    std::string gsIp;
    int32_t gsPort = 0;
    int32_t bitrate = 0;  // kbit/s
    int32_t gameId = 0;
    int32_t battleId = 0;
    int slot = -1;  // this user's fighter: 0 P1, 1 P2 (the record's players), -1 neither
    // From the account.
    int32_t userId = 0;
    std::string nickname;
    std::string deviceId;
    std::string loginToken;
    int protocol = PROTOCOL_UDP;  // non-zero: UDP
    std::string clientType;       // the device fact g_clienttype
};

constexpr int kMinBitrate = 512;     // kbit/s; the game never runs below it
constexpr int kBitrateStep = 1024;   // kbit/s taken off for each bad-network report
constexpr int kFrameRate = 30;
constexpr int kAndroidClientType = 203;

// The arena's bitrate raised to the floor.
inline int InitialBitrate(int arenaBitrate) { return arenaBitrate < kMinBitrate ? kMinBitrate : arenaBitrate; }
// One step down, not below the floor.
inline int LoweredBitrate(int bitrate) { return bitrate - kBitrateStep < kMinBitrate ? kMinBitrate : bitrate - kBitrateStep; }

// The description of the session: TCP port from the arena, the same port again as the second
// (media) port when the protocol setting is UDP, else 0. A port outside 1..65535 becomes 0, so the
// start fails instead of reaching some other port.
Ostrel::GsConnect::Description BuildGameDescription(const GameSessionInputs& in, uint16_t width, uint16_t height,
                                                    int bitrate);

}  // namespace streams
