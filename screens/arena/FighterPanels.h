// The two fighter panels at the top of both arena screens (P1 top left, P2 top right: head,
// nickname, wins, support count, current combo) and the bright strip that sweeps over a panel when
// it has to appear or disappear: the panel keeps its old look until the strip covers it, is
// refreshed under it, and the strip sweeps away again. A change that keeps the panel's visibility
// (0 -> 1 puts the head mask on) is refreshed in place, without a sweep. Main-thread only.
//
// Each screen owns one FighterPanels over its own root layout; the widgets stay the layout's, found
// by the screen's names ("panel_<screen>_topleft", "text_<screen>_topright_combonum", ...). The
// layouts "arenalivessfiv_fighters.csb" and "arenabattlessfiv_fighters.csb" hold both panels with
// those names: embed the one of your screen in its root layout (`node File { file "..." }`).
//
// Usage:
//   // CreateViews, once the root layout is loaded (puts the remote heads in place of the
//   // placeholders and writes the initial texts); null when a widget is missing:
//   m_panels = FighterPanels::Create(this, root, FighterPanels::LiveRules());   // or BattleRules()
//   // OnArenaInfoUpdate, with the arena snapshot just copied:
//   m_panels->StartTimer();                 // "<screen>moveplayereffecttimer", unless scheduled
//   m_panels->createPlayerEffect(arena);
//   // onExit (or when the screen lets its root layout go): m_panels.reset() or m_panels->Stop().
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Records.h"

class AnyImageView;
namespace engine {
class Node;
class Sprite;
namespace ui {
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

class FighterPanels {
public:
    static constexpr int kMaxEffects = 4;       // running sweeps at most; more are dropped
    static constexpr float kStep = 60;          // texture units a tick, whatever the frame time
    static constexpr float kTickInterval = 1.0f / 30;
    static constexpr int kParticleTag = 100;    // the particle system riding the strip's edge
    static constexpr float kBandY = 667;        // both strips' centre line
    static constexpr const char* kStripPicture = "general/particle/arenalivessfiv_vieweffect.png";
    static constexpr const char* kParticleFile = "general/particle/newplayparticle.plist";

    // A sweep's tag is its phase.
    enum Phase { kP1SweepIn = 0, kP1SweepOut = 1, kP2SweepIn = 2, kP2SweepOut = 3 };

    // How a screen draws its panels.
    struct Rules {
        std::string screen;       // the name part of widgets and timer: "arenalivessfiv", "arenabattlessfiv"
        bool freshSnapshot;       // each refresh and each decision re-reads the arena first
        bool ownNicknameGold;     // nickname gold for the viewer's own fighter, white for the other;
                                  // off: the layout's colour stays
    };
    static Rules LiveRules() { return {"arenalivessfiv", false, false}; }
    static Rules BattleRules() { return {"arenabattlessfiv", true, true}; }

    // Where the snapshots and the viewer's id come from (the account model unless a test says).
    struct Model {
        std::function<bool(arena_t*)> arena;  // a fresh copy of the current arena; false: none
        std::function<int()> viewerId;
        static Model Account();               // CUser::GetUserArenaInfo / CUser::GetUserId
    };

    // Finds both panels in `root`, replaces the placeholder heads by 54x54 remote image views
    // (P1 at (30, 50), P2 at (200, 50)) showing the default head, puts the head masks above them
    // and writes the initial texts ("", "0", "0", "x0" / "0x"). `screen` is the node the sweep
    // timer is scheduled on. Null when a widget is missing.
    static std::unique_ptr<FighterPanels> Create(engine::Node* screen, engine::Node* root, const Rules& rules,
                                                 Model model = Model::Account());
    ~FighterPanels();  // Stop()
    FighterPanels(const FighterPanels&) = delete;
    FighterPanels& operator=(const FighterPanels&) = delete;

    // Refreshes one panel from the arena (battle: from a fresh snapshot): visibility and head mask
    // by the fighter's state, head, nickname, wins, support count, combo ("x3" on P1, "3x" on P2).
    void updateP1(const arena_t& arena);
    void updateP2(const arena_t& arena);
    // For each panel: refresh in place when its visibility is already right, else start a sweep-in.
    void createPlayerEffect(const arena_t& arena);
    // Starts one sweep phase over a panel; nothing when kMaxEffects are running. When the strip
    // picture cannot be had, a sweep-in refreshes the panel at once instead.
    void newPlayerEffect(const arena_t& arena, bool isP1, bool sweepIn);
    // Advances every running sweep one step of kStep; `delta` is not used.
    void movePlayerEffect(const arena_t& arena, float delta);

    // Schedules the sweep timer on the screen unless it is scheduled; each tick takes a fresh
    // snapshot and calls movePlayerEffect with it.
    void StartTimer();
    bool IsTimerScheduled() const;
    // Stops the timer and removes and releases every running sweep.
    void Stop();

    const std::vector<engine::Sprite*>& Effects() const { return playerEffects; }
    const Rules& GetRules() const { return m_rules; }
    std::string TimerName() const { return m_rules.screen + "moveplayereffecttimer"; }
    // Whether the panel should show for this fighter: present (account id > 0), state not negative.
    static bool ShouldShow(const user_t& fighter) { return fighter.accountid > 0 && fighter.state >= 0; }

private:
    struct Side {
        engine::ui::Widget* panel = nullptr;
        AnyImageView* head = nullptr;
        engine::Node* headMask = nullptr;
        engine::ui::Text* nickname = nullptr;
        engine::ui::Text* wins = nullptr;
        engine::ui::Text* support = nullptr;
        engine::ui::Text* combo = nullptr;
        bool isP1 = true;
    };

    FighterPanels(engine::Node* screen, engine::Node* root, const Rules& rules, Model model);
    bool FindSide(const std::string& corner, bool isP1, Side* side);
    void Refresh(const Side& side, const arena_t& given);
    // The arena to act on: `given`, or a fresh snapshot under the fresh-snapshot rule (null: none).
    const arena_t* Current(const arena_t& given, std::unique_ptr<arena_t>* fresh);
    void RemoveEffect(size_t index);

    engine::Node* m_screen;  // not retained: the screen owns this object
    engine::Node* m_root;    // retained: sweeps are added to it
    Rules m_rules;
    Model m_model;
    Side m_p1, m_p2;
    std::vector<engine::Sprite*> playerEffects;  // each retained while in the vector
};
