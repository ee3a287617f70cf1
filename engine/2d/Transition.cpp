/*
 * Runs the change from one scene to another as a scene of its own. It retains both scenes but does
 * not add them as children, so it forwards enter, exit, cleanup and drawing to them by hand. Each
 * update turns elapsed time into progress from 0 to 1, and at 1 the director is told to take over
 * the incoming scene. The outgoing scene may be absent.
 */
#include "2d/Transition.h"

#include <algorithm>
#include <new>

#include "base/Director.h"

namespace engine {

TransitionScene::~TransitionScene() {
    if (m_inScene) m_inScene->release();
    if (m_outScene) m_outScene->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (!scene || !Scene::init()) return false;
    m_duration = std::max(0.0f, duration);
    m_inScene = scene;
    m_inScene->retain();
    Scene* running = Director::getInstance()->getRunningScene();
    // Cutting into a running transition: the scene that is entering now is the one to leave.
    if (auto* transition = dynamic_cast<TransitionScene*>(running)) running = transition->getInScene();
    if (running && running != scene) {
        m_outScene = running;
        m_outScene->retain();
    }
    return true;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    if (m_outScene) m_outScene->onExitTransitionDidStart();
    // The incoming scene may already be running, and must not be entered twice.
    if (!m_inScene->isRunning()) m_inScene->onEnter();
    updateProgress(0);
    scheduleUpdate();
}

void TransitionScene::update(float dt) {
    if (m_finished) return;
    m_elapsed += dt;
    // A zero duration finishes on the first update.
    float p = m_duration > 0 ? std::min(1.0f, m_elapsed / m_duration) : 1.0f;
    updateProgress(p);
    if (p >= 1.0f) finish();
}

void TransitionScene::finish() {
    if (m_finished) return;
    // Set before the director is called, so a nested call to finish does nothing.
    m_finished = true;
    unscheduleUpdate();
    m_inScene->setPosition(Vec2(0, 0));
    if (m_outScene) m_outScene->setPosition(Vec2(0, 0));
    Director::getInstance()->transitionDidFinish(this, m_inScene);
}

void TransitionScene::onExit() {
    Scene::onExit();
    if (m_outScene && m_outScene->isRunning()) m_outScene->onExit();
    // The incoming scene is not exited: it stays running and only learns that its transition is
    // over.
    m_inScene->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    if (m_outScene && m_cleanupOutScene) m_outScene->cleanup();
}

void TransitionScene::visit(Renderer* renderer, const AffineTransform& parentToWorld, uint32_t parentFlags) {
    // Drawn first, so the incoming scene covers it.
    if (m_outScene) m_outScene->visit(renderer, parentToWorld, parentFlags);
    m_inScene->visit(renderer, parentToWorld, parentFlags);
}

void TransitionScene::collectDrawOrder(std::vector<Node*>& out) {
    if (m_outScene) m_outScene->collectDrawOrder(out);
    m_inScene->collectDrawOrder(out);
}

void TransitionScene::slide(float p, float fromX, float fromY) {
    Size size = Director::getInstance()->getVisibleSize();
    // The scenes stay one screen apart: with fromX 1, width 800 and p 0.25, the incoming scene is
    // at 600 and the outgoing at -200.
    m_inScene->setPosition(Vec2(fromX * size.width * (1 - p), fromY * size.height * (1 - p)));
    if (m_outScene) m_outScene->setPosition(Vec2(-fromX * size.width * p, -fromY * size.height * p));
}

}  // namespace engine
