#include "Bots.h"

#include <algorithm>

#include "Model.h"
#include "World.h"

namespace sim {

namespace {

const char* const kBotNames[] = {"Ryu Bot", "Ken Bot", "Mai Bot", "Kyo Bot", "Iori Bot", "Terry Bot",
                                 "Chun Bot", "Cammy Bot", "Guile Bot", "Zangief Bot"};
const char* const kCheers[] = {"Nice combo!", "GO GO GO", "What a block", "Finish him!", "So close!",
                               "Champion!", "Wow", "Again!", "Lucky hit", "Respect"};
const int kColours[] = {0xffffff, 0xffd700, 0xff6060, 0x60c0ff, 0x80ff80, 0xff80ff};
const int kPastWins[] = {42, 35, 27, 23, 18, 14, 11, 8, 5, 3};
const int kPastCombos[] = {7, 9, 4, 6, 5, 3, 4, 2, 2, 1};

bool fights(const Arena& a, int account) {
    return a.hasBattle && (a.battle.fighters[0].accountId == account || a.battle.fighters[1].accountId == account);
}

}  // namespace

Bots::Bots(World& world) : world_(world) {}

Bots::~Bots() { stop(); }

void Bots::addBots(int count) {
    for (int i = 0; i < count; ++i) {
        const size_t n = bots_.size();
        int id = world_.createAccount(kBotNames[n % 10], true);
        if (id <= 0) continue;
        // A history, as the regulars of a running arena have: the rankings are not all zero.
        world_.editAccount(id, [n](Account& a) {
            a.totalWins = kPastWins[n % 10];
            a.maxCombo = kPastCombos[n % 10];
            a.todayCombo = a.maxCombo / 2;
        });
        bots_.push_back(id);
    }
}

void Bots::start(int periodMs) {
    if (bots_.empty() || thread_.joinable()) return;
    periodMs_ = std::max(50, periodMs);
    {
        // Cleared before the thread exists, so that start works again after a stop.
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { loop(); });
}

void Bots::stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Bots::loop() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_) {
        if (cv_.wait_for(lock, std::chrono::milliseconds(periodMs_), [this] { return stopping_; })) break;
        // Unlocked during the action, so that stop can set its flag meanwhile; its join then waits
        // for the action to finish.
        lock.unlock();
        act(1);
        lock.lock();
    }
}

Bots::Done Bots::act(int actions) {
    Done done;
    if (bots_.empty()) return done;
    std::vector<int> open;
    for (const Game& g : world_.games())
        for (const Arena& a : world_.arenas(g.id))
            if (a.status == 1) open.push_back(a.id);
    if (open.empty()) return done;
    for (int n = 0; n < actions; ++n) {
        int bot = bots_[rng_() % bots_.size()];
        int arenaId = open[rng_() % open.size()];
        Arena a;
        if (!world_.arena(arenaId, &a)) continue;
        int roll = static_cast<int>(rng_() % 100);
        std::string msg;
        bool inLine = std::find(a.queue.begin(), a.queue.end(), bot) != a.queue.end() || fights(a, bot);
        if (roll < 30 && !inLine && a.queue.size() < 4) {
            // Stay in one arena at a time: not while fighting in another, and leave any other queue first.
            bool busy = false;
            for (int other : open) {
                Arena o;
                if (other != arenaId && world_.arena(other, &o) && fights(o, bot)) busy = true;
            }
            if (busy) continue;
            for (int other : open)
                if (other != arenaId) world_.leaveQueue(bot, other, &msg);
            if (world_.joinQueue(bot, arenaId, &msg) == 0) ++done.joins;
        } else if (roll < 65 && a.hasBattle) {
            int slot = static_cast<int>(rng_() % 2);
            if (world_.support(bot, arenaId, slot, &msg) == 0) ++done.supports;
        } else {
            LiveMessage m;
            m.type = 12;
            Comment c;
            c.kind = 1 + static_cast<int>(rng_() % 2);
            c.colour = kColours[rng_() % 6];
            Account acc;
            world_.account(bot, &acc);
            c.text = acc.nickname + ": " + kCheers[rng_() % 10];
            m.comments.push_back(c);
            world_.broadcast(arenaId, m);
            ++done.comments;
        }
    }
    return done;
}

}  // namespace sim
