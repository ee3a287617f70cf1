// nginx runs on a listening socket the simulator made (with TCP_NODELAY, which its connections
// inherit): nginx takes it over, and once nginx is stopped nothing listens on the port any more (no
// copy left behind that would hold connections in a backlog nobody serves).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "NginxRunner.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

const char* const kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

bool connects(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(NginxSocket, NginxTakesOverTheSocketAndNothingListensAfterItsStop) {
    if (!sim::nginxAvailable("nginx", kModule)) GTEST_SKIP() << "needs nginx with the RTMP module";
    sim::NginxRunner nginx;
    std::string error;
    ASSERT_TRUE(nginx.start("nginx", kModule, "127.0.0.1", 0, &error)) << error;
    const int port = nginx.port();
    const std::string log = nginx.folder() + "/error.log";
    EXPECT_TRUE(connects(port));
    // nginx notes the descriptor it was handed once it has taken it (its log is at info level).
    bool inherited = false;
    for (auto end = std::chrono::steady_clock::now() + 20s; !inherited && std::chrono::steady_clock::now() < end;) {
        inherited = fileText(log).find("using inherited sockets") != std::string::npos;
        if (!inherited) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(inherited) << fileText(log);
    nginx.stop();
    EXPECT_FALSE(connects(port)) << "the port is free once nginx has gone";
}

}  // namespace
}  // namespace simtest
