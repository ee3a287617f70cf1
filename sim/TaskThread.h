// One thread that runs handed-over jobs one at a time, so that a loop can have work done beside
// its own (the room encodes one fighter's stream there while it encodes the other's).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

class TaskThread {
public:
    TaskThread();
    ~TaskThread();  // waits for the running job, then ends the thread
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Starts the job on the thread, after the previous one has finished.
    void run(std::function<void()> job);
    // Returns once the last job handed over has finished.
    void wait();
    // No job is waiting or running.
    bool idle();

private:
    void loop();

    std::mutex mu_;                // guards job_, busy_ and stop_
    std::condition_variable cv_;
    std::function<void()> job_;
    bool busy_ = false;            // a job is waiting or running
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace sim
