/*
 * Brings the arena live screen up and takes it down again. Entering stacks the video view, a
 * marker node and the overlay loaded from the layout file, then starts the stream, the timers and
 * the input listeners. CreateViews finds the layout's widgets by name and returns false as soon as
 * a required part is lacking; onEnter then clears m_root and goes no further. Leaving stops the
 * sweeps, timers, stream and listeners before the base class does its own exit.
 */
#include "ArenaLiveSsfivScene.h"

#include <memory>
#include <new>

#include "AnyImageView.h"
#include "LiveNames.h"
#include "PlaceholderHead.h"
#include "Spitslot.h"
#include "SpitslotSending.h"
#include "SpitslotView.h"
#include "Track.h"
#include "User.h"
#include "VideoView.h"
#include "XMLParser.h"
#include "layout/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/Layout.h"
#include "ui/Text.h"

using engine::Vec2;
using engine::ui::Helper;
using kit::FocusAction;

using namespace live;

// --- Construction and lifecycle -------------------------------------------------------------------

CArenaLiveSsfivScene* CArenaLiveSsfivScene::create() {
    // init sets up the base scene and nothing more, so a scene that was created but not entered
    // has no widgets yet. A failed allocation gives null here, which delete accepts.
    auto* scene = new (std::nothrow) CArenaLiveSsfivScene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool CArenaLiveSsfivScene::init() { return engine::Scene::init(); }

CArenaLiveSsfivScene::~CArenaLiveSsfivScene() {
    // The vector holds raw pointers and the slot records belong to this class; the widgets they
    // point at are not deleted here.
    for (READY_PERSON* slot : m_queueSlots) delete slot;
    m_queueSlots.clear();
}

void CArenaLiveSsfivScene::onEnter() {
    GoogleAnalytics::SendScreenView("arenalivessfiv");
    CArenaLiveScene::onEnter();

    CVideoView* video = CVideoView::create();
    // Without a video view nothing below is built: m_root stays null and this method starts
    // neither stream nor timers.
    if (!video) return;
    video->setName("sprite_arenalive_video");
    video->setContentSize(engine::Size(1280, 720));
    addChild(video);
    video->setPosition(Vec2(640, 360));
    // Visible from the start: the view is transparent until its first frame, and a hidden view
    // would not draw, so its frames would wait in its queue until it was shown.
    m_pictureFlowing = engine::Node::create();
    m_pictureFlowing->setName(kPictureFlowingName);
    m_pictureFlowing->setVisible(false);
    addChild(m_pictureFlowing);

    m_root = dynamic_cast<engine::ui::Layout*>(engine::CSLoader::createNode("arenalivessfivscene.csb"));
    if (!m_root) return;
    addChild(m_root);
    if (!CreateViews()) {
        m_root = nullptr;
        return;
    }
    // The overlay keeps working when the picture cannot start: the watchdog keeps trying and the
    // tip says so until frames flow.
    StartLive(video);
    // One tick a second, so the time without a picture can be counted in ticks. The lambda
    // captures this, and onExit removes the timer by the same key.
    schedule([this](float) { UpdateReconnectTip(); }, 1.0f, kReconnectTimer);
    RestartArenaLiveSsfivTimer();
    // Every key, button, repeat and stick report first restarts the idle timer.
    if (!m_input.Attach(this, [this] { RestartArenaLiveSsfivTimer(); })) {
        // StartLive has already been called by now, so the stream is stopped before the screen
        // gives up its overlay.
        StopLive();
        CloseViews();
        m_root = nullptr;
        return;
    }
    // Index 1 is sign-up, the second button from the top.
    SetFocusButton(m_leftButtons[1]);
}

void CArenaLiveSsfivScene::onExit() {
    if (m_panels) m_panels->Stop();  // the running sweeps released, their timer stopped
    m_panels.reset();
    unschedule(kNicknameInvalidTimer);
    unschedule(kIdleTimer);
    unschedule(kReconnectTimer);
    // A failed input attach has already stopped the stream and a failed build did not start it,
    // hence the check.
    if (IsLiving()) StopLive();
    UnRegEventListener();
    m_input.Detach();
    m_battleStart.RemoveAll();
    m_root = nullptr;
    CArenaLiveScene::onExit();
}

// --- Building the widgets -------------------------------------------------------------------------

engine::ui::Widget* CArenaLiveSsfivScene::Widget(engine::Node* root, const std::string& name) const {
    // A null root gives null, so a lookup inside a panel that was not found needs no check of its
    // own.
    return root ? Helper::seekWidgetByName(root, name) : nullptr;
}

engine::ui::Button* CArenaLiveSsfivScene::Button(engine::Node* root, const std::string& name) const {
    // The cast turns a missing widget and one of another type into the same null, so one check
    // covers both.
    return dynamic_cast<engine::ui::Button*>(Widget(root, name));
}

engine::ui::Text* CArenaLiveSsfivScene::Text(engine::Node* root, const std::string& name) const {
    return dynamic_cast<engine::ui::Text*>(Widget(root, name));
}

AnyImageView* CArenaLiveSsfivScene::ReplaceHead(engine::Node* root, const std::string& name, float size, float x,
                                               float y) {
    return widgets::ReplacePlaceholderHead(root, name, engine::Size(size, size), Vec2(x, y));
}

bool CArenaLiveSsfivScene::CreateViews() {
    m_topPanel = Widget(m_root, "panel_arenalivessfiv_top");
    m_leftPanel = Widget(m_root, "panel_arenalivessfiv_left");
    m_rightPanel = Widget(m_root, "panel_arenalivessfiv_right");
    m_p1Panel = Widget(m_root, "panel_arenalivessfiv_topleft");
    m_p2Panel = Widget(m_root, "panel_arenalivessfiv_topright");
    m_reconnectTip = Widget(m_root, "panel_arenalivessfiv_reconnect");
    // These six are required. The tip's text below is optional: without it the string is just not
    // set.
    if (!m_topPanel || !m_leftPanel || !m_rightPanel || !m_p1Panel || !m_p2Panel || !m_reconnectTip) return false;
    m_leftPanel->setLocalZOrder(10);
    m_rightPanel->setLocalZOrder(10);
    if (engine::ui::Text* tip = Text(m_reconnectTip, "text_arenalivessfiv_reconnect"))
        tip->setString(shell::LocalizedString("arenalive_reconnecting"));

    if (!BuildPanels()) return false;

    // The fighter panels: their heads, masks and first texts.
    m_panels = FighterPanels::Create(this, m_root, FighterPanels::LiveRules());
    if (!m_panels) return false;

    if (!BuildFocus()) return false;
    m_battleStart.Listen(events::kBattleStart, [this] { StartBattleSequence(); });
    for (const char* p : {"p1", "p2"}) {
        // The digit in the name gives the index: "p1" is '1' - '1' = 0 and "p2" is 1. The same
        // string completes the widget name, as in image_arenalivessfiv_onstage_p1_head.
        const int i = p[1] - '1';
        m_onStageHeads[i] = ReplaceHead(m_views.Node(kViewRows[kOnStageView].name),
                                        std::string("image_arenalivessfiv_onstage_") + p + "_head", 60, 150, 270);
        if (!m_onStageHeads[i]) return false;
    }
    // The comment widgets: the quick list with its input in the root layout, the strip on the scene.
    spitslot::SetSender([](Ostrel::ENUM_ALS_COMMENT_TYPE type, const std::string& text) {
        // The lambda captures nothing, so the sender holds no pointer to this scene.
        return CUser::GetInstance()->Comment(0, type, text.c_str());
    });
    m_quickComments = SpitslotView::create();
    if (!m_quickComments) return false;
    m_quickComments->setVisible(false);
    m_root->addChild(m_quickComments, 11);
    if (!m_quickComments->createSpitslotInput(m_root)) return false;
    m_barrage = Spitslot::create();
    if (!m_barrage) return false;
    addChild(m_barrage, 12);
    AttachButtonHandlers();

    // The first fill is made by hand, after the widgets are built. The server listeners come last,
    // so a false return above leaves none of them registered.
    OnArenaInfoUpdate();
    RegEventListener();
    return true;
}
