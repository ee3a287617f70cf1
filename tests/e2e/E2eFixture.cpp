/*
 * Starts a simulator for a test, then runs a scripted client against it on a second thread and
 * hands back a future, so the test thread can poll and post to the simulator meanwhile.
 * StartSimulator has to come first, since launches, State and PostBody all dereference sim.
 */
#include "E2eFixture.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace e2e {

void ClientTest::StartSimulator(const SimulatorOptions& options, const std::string& tag) {
    sim = std::make_unique<Simulator>(options);
    ASSERT_TRUE(sim->ok());
    dir = TempDir(tag);
    ASSERT_FALSE(dir.empty());
    device = "e2e-" + tag + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterized tests have a slash in their name: with the tag chat, a test Works/0 gives
    // e2e-chat-Works-0.
    for (char& c : device)
        if (c == '/') c = '-';
}

void ClientTest::TearDown() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

std::future<ClientRun> ClientTest::Launch(const std::string& script, double limitSeconds, const StoreValues& store) {
    ClientOptions options;
    options.limitSeconds = limitSeconds;
    options.store = store;
    return LaunchWith(script, options);
}

std::future<ClientRun> ClientTest::LaunchWith(const std::string& script, const ClientOptions& options) {
    const std::string api = sim->apiUrl(), collect = sim->baseUrl() + "/collect", dev = device;
    // The lambda holds copies and does not use this, so the test may change device while the
    // client runs. Dropping the future blocks until the run ends, as std::async futures do.
    return std::async(std::launch::async, [=] { return RunClientWith(api, collect, script, dev, options); });
}

bool ClientTest::Exists(const std::string& file) const { return std::filesystem::exists(Path(file)); }

bool ClientTest::Watch(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();  // a last look: the state may have come during the last sleep
}

rapidjson::Document ClientTest::State() const {
    rapidjson::Document d;
    d.Parse(sim->get("state").c_str());
    return d;
}

std::string ClientTest::PostBody(const std::string& route, const std::string& json) const {
    httplib::Client http("127.0.0.1", sim->webPort());
    http.set_read_timeout(10, 0);
    auto r = http.Post(("/control/" + route).c_str(), json, "application/json");
    // A refusal is recorded without stopping the test, and its body is still returned, unlike in
    // Simulator::post.
    EXPECT_TRUE(r && r->status == 200) << route << " " << json << ": " << (r ? r->body : "no answer");
    return r ? r->body : std::string();
}

}  // namespace e2e
