// Records what an AlsConnect delivers, for tests that wait for a notification.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AlsConnect.h"
#include "AlsRecords.h"

namespace simtest {

using namespace std::chrono_literals;

struct Received {
    int type = 0;
    int code = 0;
    std::string text;
    int b = 0;
    std::vector<Ostrel::als_comment_t> comments;
};

// Records every notification; tests wait for the one they expect.
class Recorder : public Ostrel::I_AlsNotify {
public:
    void OnPostMessage(Ostrel::MSG_DATA_TYPE type, const void* data) override {
        Received r;
        r.type = type;
        if (data) {
            switch (type) {
            case 1: case 2: case 4: case 6: case 7: case 8: {
                auto* res = static_cast<const Ostrel::als_result_t*>(data);
                r.code = res->code;
                r.text = res->text;
                break;
            }
            case 9: case 10: r.text = *static_cast<const std::string*>(data); break;
            case 11: {
                auto* s = static_cast<const Ostrel::als_support_t*>(data);
                r.code = s->player;
                r.text = s->text;
                r.b = s->count;
                break;
            }
            case 12: r.comments = *static_cast<const std::vector<Ostrel::als_comment_t>*>(data); break;
            }
        }
        std::lock_guard<std::mutex> lock(mu_);
        got_.push_back(std::move(r));
        cv_.notify_all();
    }
    void OnSendMessage(Ostrel::MSG_DATA_TYPE, const void*) override {}

    // The first message of this type (after those already taken) that satisfies pred, within 5 s.
    // It and the earlier ones of its type are taken; other types stay.
    bool wait(int type, Received* out, const std::function<bool(const Received&)>& pred = nullptr) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, 5s, [&] {
            for (size_t i = 0; i < got_.size(); ++i) {
                if (got_[i].type == type && (!pred || pred(got_[i]))) {
                    if (out) *out = got_[i];
                    std::vector<Received> rest;
                    for (size_t k = 0; k < got_.size(); ++k)
                        if (k > i || got_[k].type != type) rest.push_back(std::move(got_[k]));
                    got_.swap(rest);
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Received> got_;
};

}  // namespace simtest
