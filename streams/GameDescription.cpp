/*
 * Turns the inputs of a game session into the library's connection description, checking the port
 * and choosing the client type on the way.
 */
#include "GameDescription.h"

namespace streams {

Ostrel::GsConnect::Description BuildGameDescription(const GameSessionInputs& in, uint16_t width, uint16_t height,
                                                    int bitrate) {
    Ostrel::GsConnect::Description d;
    // The range is checked before the cast, which would otherwise wrap: 70000 would become port
    // 4464.
    const uint16_t port = (in.gsPort > 0 && in.gsPort <= 65535) ? static_cast<uint16_t>(in.gsPort) : 0;
    d.host = in.gsIp;
    d.port = port;
    d.udpPort = in.protocol != PROTOCOL_TCP ? port : 0;
    d.width = width;
    d.height = height;
    d.bitrate = bitrate;
    d.fps = kFrameRate;
    d.reserved20 = 0;
    d.reserved24 = 0;
    d.gameArgs.clear();
    d.gameId = in.gameId;
    d.reserved36 = d.reserved40 = d.reserved44 = 0;
    d.apiMajor = 4;
    d.apiMinor = 6;
    d.battleId = in.battleId;
    d.userId = in.userId;
    d.deviceId = in.deviceId;
    d.loginToken = in.loginToken;
    d.nickname = in.nickname;
    d.clientTag.clear();
    // The match is exact, so "Android" with a capital gives 0.
    d.clientType = in.clientType == "android" ? kAndroidClientType : 0;
    d.reserved84 = 0;
    return d;
}

}  // namespace streams
