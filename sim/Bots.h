// Bots that make the arenas feel alive: they sign up for the open arenas' queues (and fight, played
// by the game, when their turn comes), cheer for the fighters and comment in colours.
#pragma once

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace sim {

class World;

class Bots {
public:
    explicit Bots(World& world);
    ~Bots();
    // Creates count bot accounts (before start or act).
    void addBots(int count);
    // Starts acting every periodMs on a thread of its own (each action picks one bot).
    void start(int periodMs = 700);
    void stop();
    // One round of actions on the caller's thread (tests); returns what was done.
    struct Done { int joins = 0, supports = 0, comments = 0; };
    Done act(int actions);

private:
    void loop();
    World& world_;
    std::vector<int> bots_;            // set by start() before the thread runs
    std::mt19937 rng_{4242};           // the bots' thread (or act()'s caller) only
    int periodMs_ = 700;
    std::mutex mu_;                    // guards stopping_
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sim
