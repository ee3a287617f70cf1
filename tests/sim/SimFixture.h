// A simulator on free loopback ports for one test, with HTTP helpers for the web API and the control
// interface.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "Simulator.h"
#include "World.h"

namespace simtest {

// Starts a fresh simulator for each test and turns its HTTP answers into ApiReply values. SetUp
// fills the options, starts the simulator and only then points the shared client at the web port
// it reports, so get(), control() and login() work only after that. toReply() leaves status at -1
// when no answer arrived, and ret() falls back to -999 when the body has no integer "ret", so a
// check for a real code fails without touching a missing member.
struct ApiReply {
    int status = -1;
    std::string body;
    rapidjson::Document doc;
    bool json = false;
    int ret() const { return json && doc.IsObject() && doc.HasMember("ret") && doc["ret"].IsInt() ? doc["ret"].GetInt() : -999; }
};

class SimFixture : public ::testing::Test {
protected:
    virtual void adjust(sim::Options&) {}
    void SetUp() override {
        sim::Options o;
        o.webPort = o.alsPort = o.gsTcpPort = o.rtmpPort = 0;
        o.bots = 0;
        o.rtmp = false;
        o.game = false;
        // Called after the defaults and before construction, so a derived fixture's values win.
        adjust(o);
        sim_ = std::make_unique<sim::Simulator>(o);
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        http_ = std::make_unique<httplib::Client>("127.0.0.1", sim_->endpoints().web);
        http_->set_read_timeout(10, 0);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when http_ may still be null.
        http_.reset();
        if (sim_) sim_->stop();
    }

    static ApiReply toReply(const httplib::Result& r) {
        ApiReply out;
        if (!r) return out;
        out.status = r->status;
        out.body = r->body;
        out.doc.Parse(out.body.c_str());
        out.json = !out.doc.HasParseError();
        return out;
    }
    ApiReply get(const std::string& query) { return toReply(http_->Get(("/api?" + query).c_str())); }
    ApiReply control(const std::string& route, const std::string& json) {
        return toReply(http_->Post(("/control/" + route).c_str(), json, "application/json"));
    }
    // Logs the device in; returns the login token.
    std::string login(const std::string& device, ApiReply* out = nullptr) {
        ApiReply r = get("m=Client&a=device_login&version=100&autonewacc=1&type=android&deviceid=" + device +
                         "&pid=test&logintoken=&autoname=1&als=1");
        std::string token;
        // A refused login leaves the token empty, which callers can compare with "".
        if (r.ret() == 0) token = r.doc["device"]["login_token"].GetString();
        if (out) *out = std::move(r);
        return token;
    }
    sim::World& world() { return sim_->world(); }

    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<httplib::Client> http_;
};

}  // namespace simtest
