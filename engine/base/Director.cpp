/*
 * Turns a mainLoop call into one frame: updates, a waiting scene switch, drawing if something
 * changed, then the autorelease pool. The calls that run, replace, push or pop a scene edit the
 * stack and leave the target in m_nextScene; setNextScene does the exits and entries later, from
 * mainLoop. Each stack entry holds a reference and so does m_runningScene, while m_nextScene only
 * borrows the stack's. end() merely asks too: the next mainLoop call purges everything instead of
 * making a frame.
 */
#include "base/Director.h"

#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "2d/Transition.h"
#include "base/EventDispatcher.h"
#include "base/Ref.h"
#include "base/Scheduler.h"
#include "render/GLView.h"
#include "render/Renderer.h"
#include "render/TextureCache.h"

namespace engine {


Director* Director::getInstance() {
    // Never destroyed: nodes released at process exit still reach the scheduler and dispatcher.
    static Director* director = new Director();
    return director;
}

Director::Director()
    : m_scheduler(new Scheduler()),
      m_actionManager(new ActionManager()),
      m_eventDispatcher(new EventDispatcher()) {}

// --- Scenes -----------------------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (m_runningScene || !m_sceneStack.empty()) {
        replaceScene(scene);
        return;
    }
    // A purge still pending from an earlier end() would otherwise throw the new scene away on the
    // next frame.
    m_ended = false;
    m_purgeRequested = false;
    pushScene(scene);
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (m_sceneStack.empty()) {
        runWithScene(scene);
        return;
    }
    if (scene == m_sceneStack.back()) return;
    m_sendCleanupToScene = true;
    if (auto* transition = dynamic_cast<TransitionScene*>(scene)) transition->setSendCleanupToOutScene(true);
    scene->retain();
    // Drops only the stack's reference; a scene that is running lives on through m_runningScene
    // until setNextScene has let it exit.
    m_sceneStack.back()->release();
    m_sceneStack.back() = scene;
    m_nextScene = scene;
}

void Director::pushScene(Scene* scene) {
    if (!scene) return;
    // A slide still running is settled first, so that its entering scene is what lies below.
    if (auto* running = dynamic_cast<TransitionScene*>(m_runningScene)) running->finish();
    m_ended = false;
    // The covered scene stays on the stack to be returned to, so it exits without cleanup.
    m_sendCleanupToScene = false;
    if (auto* transition = dynamic_cast<TransitionScene*>(scene)) transition->setSendCleanupToOutScene(false);
    scene->retain();
    m_sceneStack.push_back(scene);
    m_nextScene = scene;
}

void Director::popScene() {
    if (m_sceneStack.empty()) return;
    m_sceneStack.back()->release();
    m_sceneStack.pop_back();
    if (m_sceneStack.empty()) {
        end();
        return;
    }
    // The popped scene has left the stack, so unlike a covered one it is cleaned up when it exits.
    m_sendCleanupToScene = true;
    m_nextScene = m_sceneStack.back();
}

// Only sets the flag, so a scene may call this from its own callbacks without being released under
// them.
void Director::end() { m_purgeRequested = true; }

bool Director::isTransitionRunning() const { return dynamic_cast<TransitionScene*>(m_runningScene) != nullptr; }

void Director::transitionDidFinish(Scene* transition, Scene* inScene) {
    if (!transition || !inScene) return;
    for (Scene*& entry : m_sceneStack) {
        if (entry != transition) continue;
        inScene->retain();
        entry->release();  // the running-scene reference keeps the transition alive until the switch
        entry = inScene;
        // A different scene already queued keeps its place; otherwise the switch from the
        // transition to its entering scene is queued here.
        if (m_nextScene == nullptr || m_nextScene == transition) m_nextScene = inScene;
        return;
    }
}

void Director::exitScene(Scene* scene, bool cleanup) {
    if (!scene) return;
    // A scene that never entered, or has already exited, gets no exit calls, but cleanup still
    // runs if asked for.
    if (scene->isRunning()) {
        scene->onExitTransitionDidStart();
        scene->onExit();
    }
    if (cleanup) scene->cleanup();
}

// Moves from the running scene to the queued one. Replacing A by a transition T to B takes two
// passes: the first enters T, leaves A alone and turns input off; after transitionDidFinish has
// queued B, the second exits T, finds B already entered, so does not enter it again, and turns
// input back on.
void Director::setNextScene() {
    Scene* previous = m_runningScene;
    Scene* next = m_nextScene;
    // Cleared before any callback runs, so a scene queued from onExit or onEnter is kept for a
    // later pass.
    m_nextScene = nullptr;
    auto* previousTransition = dynamic_cast<TransitionScene*>(previous);
    auto* nextTransition = dynamic_cast<TransitionScene*>(next);
    // The scene a finished transition leads to has already entered.
    bool nextHasEntered = previousTransition && previousTransition->getInScene() == next;

    if (previousTransition) {
        previousTransition->onExit();   // the leaving scene exits, the entering one is settled
        previousTransition->cleanup();  // and the leaving one is cleaned up on a replace
        Scene* entered = previousTransition->getInScene();
        // The entered scene stays if it is the one switched to, or if a new transition is about to
        // lead away from it.
        bool enteredStays = entered == next || (nextTransition && nextTransition->getOutScene() == entered);
        // Cut short by another scene: the half-entered scene leaves too.
        if (!enteredStays) exitScene(entered, m_sendCleanupToScene);
    } else if (previous && !nextTransition) {
        exitScene(previous, m_sendCleanupToScene);
    }
    // (A transition that starts takes care of the scene it replaces.)

    if (next) next->retain();
    m_runningScene = next;
    markDirty();
    if (previous) previous->release();
    // The scene left is gone now (a transition still holds it until it ends).
    if (m_freeUnusedTextures && !nextTransition && previous) {
        TextureCache::getInstance()->removeUnusedTextures();
#ifdef __GLIBC__
        malloc_trim(0);  // and the heap's free pages go back too, not only the pictures
#endif
    }

    if (next && !nextHasEntered) {
        // onEnter runs with m_runningScene already pointing at the new scene.
        next->onEnter();
        if (!nextTransition) next->onEnterTransitionDidFinish();
    }
    m_eventDispatcher->setInputEnabled(nextTransition == nullptr);
}

void Director::purge() {
    m_purgeRequested = false;
    Scene* running = m_runningScene;
    // Cleared before the exit callbacks, which therefore see no running scene; the local pointer
    // still carries the reference until the release below.
    m_runningScene = nullptr;
    m_nextScene = nullptr;
    if (auto* transition = dynamic_cast<TransitionScene*>(running)) {
        transition->onExit();
        transition->cleanup();
        // The transition's own exit covers only the leaving scene, so the entering one is taken
        // down here.
        exitScene(transition->getInScene(), true);
    } else {
        exitScene(running, true);
    }
    if (running) running->release();
    std::vector<Scene*> stack;
    // Emptied before the releases, so a scene's destructor that reaches the director finds no
    // half-released stack.
    stack.swap(m_sceneStack);
    for (Scene* scene : stack) scene->release();

    setNotificationNode(nullptr);
    m_eventDispatcher->removeAllEventListeners();
    m_eventDispatcher->clearFocusSilently();
    m_eventDispatcher->setInputEnabled(true);
    m_actionManager->removeAllActions();
    m_scheduler->unscheduleAll();
    m_textInputHandler = nullptr;
    m_textDeleteHandler = nullptr;
    m_textInputActive = false;
    // Drained after the scenes, listeners, actions and schedules are gone, and before m_ended
    // reports the end.
    AutoreleasePool::getInstance()->clear();
    m_ended = true;
}

// --- View -------------------------------------------------------------------------------------

void Director::setOpenGLView(GLView* view) {
    if (view == m_view) return;
    if (view) view->retain();
    if (m_view) m_view->release();
    m_view = view;
    markDirty();
}

void Director::setClearColor(const Color4B& color) {
    if (color == m_clearColor) return;
    m_clearColor = color;
    markDirty();
}

void Director::setSkipUnchangedFrames(bool skip) {
    m_skipUnchangedFrames = skip;
    markDirty();
}

Size Director::getVisibleSize() const {
    if (m_view) {
        Size size = m_view->getDesignResolutionSize();
        // A view with a zero or negative width or height counts as having no size yet, and
        // m_designSize is used.
        if (size.width > 0 && size.height > 0) return size;
    }
    return m_designSize;
}

// --- Time -------------------------------------------------------------------------------------

void Director::setAnimationInterval(double interval) {
    if (interval > 0) m_animationInterval = interval;
}

void Director::mainLoop(float dt) {
    m_frameStartMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    if (m_purgeRequested) {
        purge();
        return;
    }
    if (!m_animating) {
        // The pool is drained even while frames are stopped, or autoreleased objects would pile
        // up.
        AutoreleasePool::getInstance()->clear();
        return;
    }
    m_deltaTime = dt < 0 ? 0 : dt;
    ++m_totalFrames;

    m_scheduler->update(m_deltaTime);
    m_actionManager->update(m_deltaTime);
    // Switching after both updates and before drawing means a scene requested by an update is
    // entered and drawn in this same frame, and no scene is swapped out in the middle of an
    // update.
    if (m_nextScene) setNextScene();
    if (m_notificationNode) m_notificationNode->update(m_deltaTime);

    // With skipping on, a frame whose revision equals the last drawn one is not drawn; with it
    // off, each frame counts as changed.
    const bool changed = m_revision != m_drawnRevision || !m_skipUnchangedFrames;
    if (changed) redrawNow();

    // Drained last, so objects autoreleased during the updates live until drawing is over.
    AutoreleasePool::getInstance()->clear();
}

bool Director::redrawNow() {
    Renderer* renderer = m_view && m_runningScene ? m_view->getRenderer() : nullptr;
    // Returning before m_drawnRevision is set keeps the change pending until there is a view, a
    // renderer and a scene.
    if (!renderer) return false;
    // Taken before drawing: a change made while drawing shows in the next frame.
    m_drawnRevision = m_revision;
    ++m_drawnFrames;
    renderer->beginFrame(m_clearColor);
    m_runningScene->visit(renderer, AffineTransform::IDENTITY, 0);
    if (m_notificationNode) m_notificationNode->visit(renderer, AffineTransform::IDENTITY, 0);
    renderer->finishFrame();
    // This hook runs on the finished picture before it is presented, the other one after.
    if (m_frameDrawnHook) m_frameDrawnHook(renderer);
    renderer->presentFrame();
    if (m_framePresentedHook) m_framePresentedHook(renderer);
    return true;
}

void Director::setNotificationNode(Node* node) {
    if (node == m_notificationNode) return;
    // The new node is retained before the old one is released, in case the old one held the last
    // reference to it. Null just removes the current node.
    if (node) node->retain();
    if (m_notificationNode) m_notificationNode->release();
    m_notificationNode = node;
    markDirty();
}

// --- Text input -------------------------------------------------------------------------------

void Director::setTextInputHandler(std::function<void(const std::string&)> handler) {
    m_textInputHandler = std::move(handler);
}

void Director::setTextDeleteBackwardHandler(std::function<void()> handler) {
    m_textDeleteHandler = std::move(handler);
}

void Director::dispatchTextInput(const std::string& text) {
    // Calls a copy, so the handler may replace or clear m_textInputHandler without destroying
    // itself while it runs.
    auto handler = m_textInputHandler;
    if (handler && !text.empty()) handler(text);
}

void Director::dispatchTextDeleteBackward() {
    auto handler = m_textDeleteHandler;
    if (handler) handler();
}

void Director::startTextInput() {
    // The flag is set before the hook is called, so the hook already sees the new state.
    m_textInputActive = true;
    if (m_textInputStateHook) m_textInputStateHook(true);
}

void Director::stopTextInput() {
    m_textInputActive = false;
    if (m_textInputStateHook) m_textInputStateHook(false);
}

void Director::setTextInputStateHook(std::function<void(bool active)> hook) {
    m_textInputStateHook = std::move(hook);
}

}  // namespace engine
