// One media thread of a GsConnect: a bounded queue of received units and the thread that hands
// them to the attached decoder (which delivers to the attached sink on this thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Ostrel::gs {

struct MediaItem {
    std::vector<uint8_t> data;
    int64_t ptsUs = 0;
    uint64_t captureUs = 0;
    bool key = false;
};

class MediaWorker {
public:
    // Runs on the worker thread for each unit, in order.
    using Consumer = std::function<void(MediaItem&)>;

    explicit MediaWorker(size_t capacity) : capacity_(capacity) {}
    ~MediaWorker() { Stop(); }

    void Start(Consumer consumer);
    // Stops taking units, wakes and joins the thread; queued units are dropped. Afterwards the
    // consumer is not running and will not run again.
    void Stop();
    // False when the queue is full (the unit is not taken) or the worker is stopped.
    bool Push(MediaItem item);
    // Drops every queued unit; returns how many.
    size_t Clear();
    // Drops the oldest unit to make room; returns false when stopped.
    bool PushDroppingOldest(MediaItem item, bool* dropped);

private:
    void Run();

    const size_t capacity_;
    std::mutex mu_;                // guards queue_, stopping_
    std::condition_variable cv_;   // signalled when queue_ becomes non-empty or on stop
    std::deque<MediaItem> queue_;  // mu_
    bool stopping_ = true;         // mu_
    Consumer consumer_;            // set before the thread starts
    std::thread thread_;           // owner thread (Start/Stop)
};

}  // namespace Ostrel::gs
