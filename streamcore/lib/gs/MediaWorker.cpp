/*
 * Passes units from pushing threads to one consumer thread through a queue bounded by capacity_.
 * Pushes append under mu_ and wake Run, which takes units from the front. stopping_ starts true,
 * so pushes are refused until Start and again after Stop.
 */
#include "gs/MediaWorker.h"

namespace Ostrel::gs {

void MediaWorker::Start(Consumer consumer) {
    // The earlier thread must be joined before consumer_ is replaced, because Run reads it without
    // the lock.
    Stop();
    consumer_ = std::move(consumer);
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = false;
        queue_.clear();
    }
    thread_ = std::thread([this] { Run(); });
}

void MediaWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool MediaWorker::Push(MediaItem item) {
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_ || queue_.size() >= capacity_) return false;
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(item));
    }
    if (wasEmpty) cv_.notify_one();
    return true;
}

bool MediaWorker::PushDroppingOldest(MediaItem item, bool* dropped) {
    bool wasEmpty;
    *dropped = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_) return false;
        if (queue_.size() >= capacity_) {
            queue_.pop_front();
            *dropped = true;
        }
        // Taken after the pop: with capacity 1 the drop empties the queue, so this push must
        // notify.
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(item));
    }
    if (wasEmpty) cv_.notify_one();
    return true;
}

size_t MediaWorker::Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    const size_t n = queue_.size();
    queue_.clear();
    return n;
}

void MediaWorker::Run() {
    for (;;) {
        MediaItem item;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs outside the lock, so a slow consumer doesn't block pushes, though Stop waits for it
        // to return.
        consumer_(item);
    }
}

}  // namespace Ostrel::gs
