// The web API: the client's seven account and catalogue operations and the update check, answered
// from the World, plus the analytics collector, the picture downloads and the game client package.
#pragma once
#include <string>

namespace sim {

// Where the game client package (the more-games screen's download) is served, and its bytes: a
// stand-in of fixed content, the same on every run.
constexpr const char* kClientPackagePath = "/download/zarno-client.apk";
const std::string& ClientPackage();

class HttpFront;
class PictureStore;
class World;

class WebApi {
public:
    WebApi(World& world, const PictureStore& pictures, HttpFront& front);
    // Adds the routes /api, /collect, /pic/... and the package to the front's server (before it starts).
    void install();

private:
    World& world_;
    const PictureStore& pictures_;
    HttpFront& front_;
};

}  // namespace sim
