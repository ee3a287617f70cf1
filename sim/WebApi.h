// The web API: the client's seven account and catalogue operations and the update check, answered
// from the World, plus the analytics collector and the picture downloads.
#pragma once

namespace sim {

class HttpFront;
class PictureStore;
class World;

class WebApi {
public:
    WebApi(World& world, const PictureStore& pictures, HttpFront& front);
    // Adds the routes /api, /collect and /pic/... to the front's server (before it starts).
    void install();

private:
    World& world_;
    const PictureStore& pictures_;
    HttpFront& front_;
};

}  // namespace sim
