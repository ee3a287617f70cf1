// The director: the scene stack and the running scene, the frame step, the view, the animation
// interval, and the engine services (scheduler, action manager, event dispatcher). Main-thread only.
//
// One frame (mainLoop): the scheduler (main-thread queue, per-frame updates, timers), the actions,
// the switch to the next scene if one is pending, drawing (when there is a view), and finally the
// autorelease pool is drained.
//
// Drawing is skipped when nothing visible changed since the last drawn frame: every change that can
// alter the picture (node setters, textures, text, scene switches, the view) calls markDirty(), and
// a frame draws only when the revision moved. A skipped frame leaves the last picture in the view,
// so screenshots and pixel reads still see what is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class Node;
class Renderer;
class Scene;
class Scheduler;

class Director {
public:
    static Director* getInstance();

    // --- Scenes -------------------------------------------------------------------------------
    // All switches happen in the next frame, after the timers and actions of that frame.
    void runWithScene(Scene* scene);
    // Replaces the running scene (the old one exits and is cleaned up). A transition scene slides.
    void replaceScene(Scene* scene);
    // Suspends the running scene (exit without cleanup) and runs `scene` above it.
    void pushScene(Scene* scene);
    // Back to the scene below; with none left the director ends.
    void popScene();
    // Ends at the next frame: the running scene exits and is cleaned up, every scene, timer,
    // action and listener is dropped, and isEnded() becomes true.
    void end();
    bool isEnded() const { return m_ended; }
    // The scene drawn now (a transition while one runs); null before the first frame.
    Scene* getRunningScene() const { return m_runningScene; }
    Scene* getNextScene() const { return m_nextScene; }
    bool isTransitionRunning() const;
    size_t getSceneCount() const { return m_sceneStack.size(); }

    // --- View ---------------------------------------------------------------------------------
    // Retained. Null: nothing is drawn (tests run without a view).
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return m_view; }
    // The design space (exact fit: all of it is visible, origin at 0,0).
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return Vec2(0, 0); }
    Size getWinSize() const { return getVisibleSize(); }
    // Used when the view does not tell its own design size (or there is no view). 1280x720.
    void setDesignResolutionSize(const Size& size) { m_designSize = size; }
    void setClearColor(const Color4B& color);
    const Color4B& getClearColor() const { return m_clearColor; }

    // --- Time ---------------------------------------------------------------------------------
    // Seconds between frames (default 1/60).
    void setAnimationInterval(double interval);
    double getAnimationInterval() const { return m_animationInterval; }
    // While stopped, mainLoop does nothing but drain the autorelease pool.
    void stopAnimation() { m_animating = false; }
    void startAnimation() { m_animating = true; }
    bool isAnimating() const { return m_animating; }
    void setDisplayStats(bool show) { m_displayStats = show; }
    bool isDisplayStats() const { return m_displayStats; }
    float getDeltaTime() const { return m_deltaTime; }
    unsigned long getTotalFrames() const { return m_totalFrames; }
    // One frame of dt seconds. The application calls it at the animation interval; tests call it
    // directly as a manual clock.
    void mainLoop(float dt);
    // Called after each frame that was drawn and presented (not after skipped ones), with the
    // renderer (diagnostics that look at what was shown). Empty by default: costs nothing.
    void setFramePresentedHook(std::function<void(Renderer*)> hook) { m_framePresentedHook = std::move(hook); }
    // Called after each frame is drawn and before it is presented: the frame's pixels can be read
    // then whatever the renderer draws into (a window's back buffer is gone once presented).
    void setFrameDrawnHook(std::function<void(Renderer*)> hook) { m_frameDrawnHook = std::move(hook); }
    // Once a scene change has settled (no transition running), pictures that only the texture cache
    // holds are freed: memory for what is shown, not for every screen seen so far (a screen that
    // comes back loads its pictures again). Off by default.
    void setFreeUnusedTexturesOnSceneChange(bool free) { m_freeUnusedTextures = free; }
    // Draws the running scene once more at once, with no time passing (nothing is updated): for a
    // read of what a window shows (a screenshot). False when there is nothing to draw.
    bool redrawNow();
    // A node drawn over every scene (a diagnostics overlay), outside the scene graph: it gets no
    // enter/exit, no input and no scheduler, so its update(dt) is called every frame before drawing
    // (refresh its content there, not while drawing: unchanged frames are not drawn). Retained while
    // set. Null removes it.
    void setNotificationNode(Node* node);
    // When the frame being run began (steady clock, µs since its epoch); for diagnostics that
    // measure a frame's cost from the presented hook.
    int64_t getFrameStartMicros() const { return m_frameStartMicros; }
    Node* getNotificationNode() const { return m_notificationNode; }

    // --- Redraw -------------------------------------------------------------------------------
    // Something that can change the picture changed: the next frame draws.
    void markDirty() { ++m_revision; }
    // Moves with every markDirty().
    unsigned long long getRevision() const { return m_revision; }
    // Frames actually drawn and presented (getTotalFrames counts every frame step).
    unsigned long getDrawnFrames() const { return m_drawnFrames; }
    // Off: every frame draws whether or not anything changed (for comparisons in benchmarks).
    void setSkipUnchangedFrames(bool skip);
    bool isSkipUnchangedFrames() const { return m_skipUnchangedFrames; }

    // --- Services -----------------------------------------------------------------------------
    Scheduler* getScheduler() const { return m_scheduler; }
    ActionManager* getActionManager() const { return m_actionManager; }
    EventDispatcher* getEventDispatcher() const { return m_eventDispatcher; }

    // --- Text input (the soft keyboard) -------------------------------------------------------
    // The UI layer attaches the text field that receives typed text and backspace.
    void setTextInputHandler(std::function<void(const std::string&)> handler);
    void setTextDeleteBackwardHandler(std::function<void()> handler);
    // The platform (or automation) delivers typed text and backspace to the attached handler.
    void dispatchTextInput(const std::string& text);
    void dispatchTextDeleteBackward();
    // The UI layer opens or closes the keyboard; the platform hook shows or hides it.
    void startTextInput();
    void stopTextInput();
    bool isTextInputActive() const { return m_textInputActive; }
    void setTextInputStateHook(std::function<void(bool active)> hook);

    // Called by a transition when it has run its course.
    void transitionDidFinish(Scene* transition, Scene* inScene);

private:
    Director();
    ~Director() = delete;  // lives for the whole process
    void setNextScene();
    void purge();
    void exitScene(Scene* scene, bool cleanup);

    Scheduler* m_scheduler;
    ActionManager* m_actionManager;
    EventDispatcher* m_eventDispatcher;
    GLView* m_view = nullptr;

    std::vector<Scene*> m_sceneStack;  // retained
    Scene* m_runningScene = nullptr;   // retained
    Scene* m_nextScene = nullptr;      // one of the stack
    bool m_sendCleanupToScene = false;
    bool m_purgeRequested = false;
    bool m_ended = false;

    Size m_designSize{1280, 720};
    Color4B m_clearColor{0, 0, 0, 255};
    double m_animationInterval = 1.0 / 60;
    bool m_animating = true;
    bool m_displayStats = false;
    float m_deltaTime = 0;
    unsigned long m_totalFrames = 0;
    unsigned long long m_revision = 1;
    unsigned long long m_drawnRevision = 0;  // revision when the last drawn frame began
    unsigned long m_drawnFrames = 0;
    bool m_skipUnchangedFrames = true;

    std::function<void(const std::string&)> m_textInputHandler;
    std::function<void()> m_textDeleteHandler;
    std::function<void(bool)> m_textInputStateHook;
    std::function<void(Renderer*)> m_framePresentedHook;
    std::function<void(Renderer*)> m_frameDrawnHook;
    bool m_freeUnusedTextures = false;
    Node* m_notificationNode = nullptr;
    int64_t m_frameStartMicros = 0;
    bool m_textInputActive = false;
};

}  // namespace engine
