#include "Simulator.h"

#include "Control.h"
#include "HttpFront.h"
#include "Log.h"
#include "Pictures.h"
#include "WebApi.h"
#include "World.h"

namespace sim {

// Start order: world → pictures → HTTP front; stop runs in reverse.
struct Simulator::Impl {
    Options options;
    World world;
    PictureStore pictures;
    HttpFront front;
    WebApi web{world, pictures, front};
    Control control{world, front};
    Endpoints endpoints;
    bool running = false;
};

Simulator::Simulator(const Options& options) : impl_(new Impl) { impl_->options = options; }

Simulator::~Simulator() { stop(); }

World& Simulator::world() { return impl_->world; }

Endpoints Simulator::endpoints() const { return impl_->endpoints; }

bool Simulator::start(std::string* error) {
    Impl& m = *impl_;
    if (!m.options.logFile.empty() && !logOpen(m.options.logFile)) {
        *error = "cannot open the log file " + m.options.logFile;
        return false;
    }
    m.pictures.generate();
    m.web.install();
    m.control.install();
    if (!m.front.start(m.options.host, m.options.webPort)) {
        *error = "cannot listen on " + m.options.host + ":" + std::to_string(m.options.webPort);
        return false;
    }
    m.endpoints.host = m.options.host;
    m.endpoints.web = m.front.port();
    m.endpoints.als = m.options.alsPort;
    m.endpoints.gsTcp = m.options.gsTcpPort;
    m.endpoints.gsUdp = m.options.gsUdpPort;
    m.endpoints.rtmp = m.options.rtmpPort;
    m.world.setEndpoints(m.endpoints);
    logLine("web api listening on %s:%d", m.endpoints.host.c_str(), m.endpoints.web);
    m.running = true;
    return true;
}

void Simulator::stop() {
    Impl& m = *impl_;
    if (!m.running) return;
    m.running = false;
    m.front.stop();
    logLine("stopped");
}

std::vector<std::pair<std::string, std::string>> Simulator::services() const {
    const Endpoints& e = impl_->endpoints;
    std::string h = e.host;
    return {
        {"web api", "http://" + h + ":" + std::to_string(e.web) + "/api"},
        {"arena live server", "tcp://" + h + ":" + std::to_string(e.als)},
        {"game server", "tcp://" + h + ":" + std::to_string(e.gsTcp) + " udp://" + h + ":" + std::to_string(e.gsUdp)},
        {"rtmp", "rtmp://" + h + ":" + std::to_string(e.rtmp) + "/live"},
    };
}

}  // namespace sim
