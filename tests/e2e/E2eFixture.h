// What the end-to-end tests of the screens share: a simulator of the test's own, a folder for the
// run's files (scripts' dumps and shots), and the client run on a thread of its own so that the
// test can act on the simulator and watch it meanwhile.
#pragma once
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "E2eSupport.h"

namespace e2e {

class ClientTest : public ::testing::Test {
protected:
    // The simulator and a fresh folder named after `tag`; the client's device is "e2e-TAG-TEST"
    // (the test's name) unless the test sets another before it launches the client.
    void StartSimulator(const SimulatorOptions& options, const std::string& tag);
    void TearDown() override;

    std::future<ClientRun> Launch(const std::string& script, double limitSeconds = 80, const StoreValues& store = {});
    std::future<ClientRun> LaunchWith(const std::string& script, const ClientOptions& options);
    ClientRun Run(const std::string& script, double limitSeconds = 80) { return Launch(script, limitSeconds).get(); }

    std::string Path(const std::string& file) const { return dir + "/" + file; }
    // The script line that dumps the tree into the folder's `file`.
    std::string Dump(const std::string& file) const { return "dump " + Path(file) + "\n"; }
    bool Exists(const std::string& file) const;
    // Polls `done` every 50 ms for up to `seconds`.
    static bool Watch(const std::function<bool()>& done, double seconds = 40);

    // The simulator's GET /control/state (not an object when it did not answer).
    rapidjson::Document State() const;
    // POST /control/<route>: the reply's body; a refusal fails the test.
    std::string PostBody(const std::string& route, const std::string& json) const;

    std::unique_ptr<Simulator> sim;
    std::string dir, device;
};

}  // namespace e2e
