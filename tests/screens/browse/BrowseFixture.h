// The browse screens' tests: the shared screen fixture plus stand-ins for the screens a browse
// screen leads to, registered by class name, that record which ones were asked for; and records
// of the account model's kinds made by hand.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "Records.h"
#include "ScreenFixture.h"
#include "ScreenRegistry.h"
#include "XMLParser.h"
#include "2d/Scene.h"

namespace browsetest {

class Destination : public engine::Scene {
public:
    static Destination* make(const std::string& name) {
        auto* s = new Destination();
        s->init();
        s->m_name = name;
        s->autorelease();
        return s;
    }
    const char* getTypeName() const override { return m_name.c_str(); }

private:
    std::string m_name;
};

class BrowseFixture : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        kit::ClearScreens();
    }
    void TearDown() override {
        kit::ClearScreens();
        ScreenFixture::TearDown();
    }
    // Stand-ins for these classes; each request is recorded in `asked`.
    void Destinations(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            kit::RegisterScreen(name, [this, name] {
                asked.push_back(name);
                return static_cast<engine::Scene*>(Destination::make(name));
            });
    }
    bool Asked(const std::string& name) const {
        for (const std::string& a : asked)
            if (a == name) return true;
        return false;
    }
    std::vector<std::string> asked;
};

inline arena_t Arena(int id, int status, int hot = 10, int coin = 0, const char* open = "10:00", const char* close = "22:00") {
    arena_t a{};
    a.arenaid = id;
    a.gameid = 1;
    a.status = status;
    a.hot = hot;
    a.coin = coin;
    std::snprintf(a.arenaname, sizeof a.arenaname, "Arena %d", id);
    std::snprintf(a.opentime, sizeof a.opentime, "%s", open);
    std::snprintf(a.closetime, sizeof a.closetime, "%s", close);
    return a;
}

inline game_t Game(const std::vector<arena_t>& arenas, const char* name = "Street Brawl") {
    game_t g{};
    g.gameid = 1;
    g.gamestatus = 1;
    std::snprintf(g.gamename, sizeof g.gamename, "%s", name);
    for (size_t i = 0; i < arenas.size() && i < size_t(kArenasPerGame); ++i) g.arenas[i] = arenas[i];
    return g;
}

// n open arenas with ids 1..n.
inline game_t OpenArenas(int n) {
    std::vector<arena_t> arenas;
    for (int i = 0; i < n; ++i) arenas.push_back(Arena(i + 1, 1));
    return Game(arenas);
}

inline std::string Str(const char* key) { return shell::LocalizedString(key); }

}  // namespace browsetest
