#include "AppDelegate.h"

#include <unistd.h>

#include <cstdio>

#include "BuildSettings.h"
#include "DeviceFacts.h"
#include "FullScreen.h"
#include "Sender.h"
#include "app/FileUtils.h"
#include "base/Director.h"
#include "render/GLView.h"

namespace host {

namespace {
std::function<engine::Scene*()>& FirstScreen() {
    static std::function<engine::Scene*()> factory;  // main thread
    return factory;
}
}  // namespace

void AppDelegate::SetFirstScreen(std::function<engine::Scene*()> factory) { FirstScreen() = std::move(factory); }

void AppDelegate::initGLContextAttrs() {
    engine::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    engine::Application::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching() {
    // Refused (analytics off for the run) when the device identifier is still empty.
    GoogleAnalytics::Sender::GetInstance()->Init("1", GoogleAnalytics::Sender::GetPropertyId().c_str(),
                                                 g_deviceuuid, "", g_useragent, g_screenresolusion,
                                                 g_userlanguage, "ZarnoArena", "cn.zarno.arena",
                                                 g_clientversion, "cn.zarno.arena");

    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    if (!view) {
        view = engine::GLView::createWithRect("Zarno Arena", 1280, 720);
        if (view) director->setOpenGLView(view);
    }
    // The picture keeps its 16:9 shape in any window, with bars over the rest.
    if (view) view->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::SHOW_ALL);
    ApplyStoredFullScreen();  // a window only; the setting F11 stored
    director->setDesignResolutionSize(engine::Size(1280, 720));
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 30);
    // The screens' full-size pictures are not kept for screens that have gone (the live screen
    // then holds only its own beside the video).
    director->setFreeUnusedTexturesOnSceneChange(true);
    engine::FileUtils::getInstance()->addSearchPath("res");

    if (FirstScreen())
        if (engine::Scene* first = FirstScreen()()) director->runWithScene(first);
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director* director = engine::Director::getInstance();
    director->stopAnimation();
    director->end();
    // Ends at once: library threads (HTTP, streaming) may still run, so no static destructor may.
    std::fflush(nullptr);
    ::_exit(0);
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
}

}  // namespace host
