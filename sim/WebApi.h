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
struct Account;
struct HttpRequest;
struct HttpResponse;
class PictureStore;
class World;

class WebApi {
public:
    WebApi(World& world, const PictureStore& pictures, HttpFront& front);
    // Adds the routes /api, /collect, /pic/... and the package to the front's server (before it starts).
    void install();

private:
    // /api: the operation named by "m" and "a", after the failure mode a test set for it and, where
    // it needs one, the login check; each operation answers with the account checked (or an empty one).
    void Serve(const HttpRequest& req, HttpResponse& res);
    void ClientVer(const HttpRequest& req, HttpResponse& res, const Account& acc);
    void Login(const HttpRequest& req, HttpResponse& res, const Account& acc);
    void SetNickName(const HttpRequest& req, HttpResponse& res, const Account& acc);
    void GameList(const HttpRequest& req, HttpResponse& res, const Account& acc);
    void ArenaList(const HttpRequest& req, HttpResponse& res, const Account& acc);
    void ArenaAccount(const HttpRequest& req, HttpResponse& res, const Account& acc);
    void ArenaRule(const HttpRequest& req, HttpResponse& res, const Account& acc);
    void GameRank(const HttpRequest& req, HttpResponse& res, const Account& acc);

    World& world_;
    const PictureStore& pictures_;
    HttpFront& front_;
};

}  // namespace sim
