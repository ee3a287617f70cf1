// More games: the page of the game client app with its download button, or, on the "xiaomi"
// build channel, an information page with the way back only. The download asks the host activity
// to fetch and install the client package on a worker: its progress shows over the page, presses
// while it runs change nothing, Back cancels it, and its outcome (saved where, or failed why)
// shows in a tips dialog. Keys follow the focus convention. Main-thread only.
#pragma once
#include <string>

#include "2d/Scene.h"
#include "DialogViews.h"
#include "FocusTable.h"
#include "InstallApkTask.h"
#include "ScreenInput.h"

class DownloadProgress;

namespace engine {
namespace ui {
class Button;
class ImageView;
}  // namespace ui
}  // namespace engine

class CMoreGameScene : public engine::Scene, public kit::ConventionInput<CMoreGameScene> {
public:
    static CMoreGameScene* create();
    bool init() override;
    const char* getTypeName() const override { return "CMoreGameScene"; }
    void onEnter() override;
    void onExit() override;

    void FocusMoveUp();
    void FocusMoveDown();
    void FocusMoveLeft();
    void FocusMoveRight();
    void FocusEnter();
    virtual void keyBackClicked();
    void RemoveAllFocus();
    // Reports the download and asks the host to install the client package; nothing while one runs.
    void downloadZarnoGame();
    bool IsDownloading() const { return m_download.IsRunning(); }


    CMoreGameScene() = default;  // use create()

private:
    void OnDownloadFinished(shell::InstallApkTask::Outcome outcome);
    void ShowOutcome(const char* titleKey, const std::string& text);
    void RefreshProgress();
    void EndProgress();

    engine::ui::Button* m_pDown = nullptr;
    engine::ui::Button* m_pCancel = nullptr;
    DownloadProgress* m_pProgress = nullptr;  // owned by the node tree; visible while downloading
    kit::FocusTable m_table;
    kit::FocusOwner m_focus;   // m_table, or the outcome dialog's
    kit::DialogViews m_views;  // the outcome dialog
    kit::ScreenInput m_input;
    shell::InstallApkTask m_download;  // the running or last download; destroyed with the screen
};
