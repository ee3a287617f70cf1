// What the live screen's files share: the names of the widgets its views and handlers use, the
// table of its dialog views, and two small helpers. Internal to the screen (screens/arena/live/).
#pragma once
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ArenaLiveSsfivScene.h"
#include "User.h"
#include "base/Types.h"

namespace live {

constexpr const char* kCloseTipPicture = "general/img/arenabattlessfiv_close_tip.png";
constexpr const char* kStartAnimation = "arenabattlessfiv_gamestart.csb";
constexpr const char* kStartNodeName = "arenalivessfiv_gamestart";
constexpr const char* kBattleScreen = "CArenaBattleSsfivScene";
constexpr const char* kCloseScreen = "ArenaBattleClose";
constexpr const char* kArenaListScreen = "CRegionScene";

const engine::Color4B kGold(251, 215, 19, 255);
const engine::Color4B kWhite(255, 255, 255, 255);
const engine::Color3B kTabGreen(6, 215, 3);
const engine::Color3B kTabWhite(255, 255, 255);

// The widgets the views' focus tables and handlers use.
constexpr const char* kField = "textfield_arenalivessfiv_nickname_nickname";
constexpr const char* kNickYes = "button_arenalivessfiv_nickname_yes";
constexpr const char* kNickNo = "button_arenalivessfiv_nickname_no";
constexpr const char* kSignUpOkYes = "button_arenalivessfiv_signupok_yes";
constexpr const char* kSignUpFailedYes = "button_arenalivessfiv_signupfailed_yes";
constexpr const char* kSignUpDisabledYes = "button_arenalivessfiv_signupdisable_yes";
constexpr const char* kSignOutYes = "button_arenalivessfiv_signout_yes";
constexpr const char* kSignOutNo = "button_arenalivessfiv_signout_no";
constexpr const char* kUpP1 = "button_arenalivessfiv_onstage_upp1";
constexpr const char* kUpP2 = "button_arenalivessfiv_onstage_upp2";
constexpr const char* kUpOkYes = "button_arenalivessfiv_upok_yes";
constexpr const char* kUpFailedYes = "button_arenalivessfiv_upfailed_yes";
constexpr const char* kWinTab = "button_arenalivessfiv_records_winrank";
constexpr const char* kComboTab = "button_arenalivessfiv_records_comborank";
constexpr const char* kRecordsYes = "button_arenalivessfiv_records_yes";
constexpr const char* kRulesYes = "button_arenalivessfiv_rules_yes";
constexpr const char* kExitYes = "button_arenalivessfiv_exit_yes";
constexpr const char* kExitNo = "button_arenalivessfiv_exit_no";

// The views, in the order of CArenaLiveSsfivScene::View: the name of the layout's root, the file,
// the focusable widgets and where the view stands when shown.
struct ViewRow {
    const char* name;
    const char* file;
    std::vector<std::string> widgets;
    engine::Vec2 position;
    bool place;  // false: shown where it stands
};

// Indexed by CArenaLiveSsfivScene::View.
extern const ViewRow kViewRows[CArenaLiveSsfivScene::kViewCount];

inline std::string Num(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

template <typename T>
inline std::unique_ptr<T> Snapshot(bool (CUser::*get)(T*)) {
    // The records are large: one heap copy per use, freed at once.
    std::unique_ptr<T> copy(new (std::nothrow) T());
    if (!copy || !(CUser::GetInstance()->*get)(copy.get())) return nullptr;
    return copy;
}

}  // namespace live
