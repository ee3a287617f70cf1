// The engine sample: engine-sample [--headless] [--script FILE] [--shot FILE.png] [--res DIR]
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "SamplePictures.h"
#include "SampleScene.h"
#include "app/Application.h"
#include "app/FileUtils.h"
#include "automation/AutomationOptions.h"
#include "automation/ScriptRunner.h"
#include "base/Director.h"
#include "render/GLView.h"

using namespace engine;

namespace {

// Finds the folder from the running program's path instead of the working directory, so the
// default resources are found wherever the program is started. Falls back to "." when the link
// can't be read.
std::string executableFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    // readlink writes no terminator, which is why one byte of the buffer was held back for it.
    path[n] = '\0';
    std::string s(path);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

class SampleApp : public Application {
public:
    SampleApp(bool headless, std::string resources) : m_headless(headless), m_resources(std::move(resources)) {}

    // The order matters: the pictures need the view's renderer, and the scene needs both the
    // pictures and the resource paths when it loads its layout. Each failed step prints its reason
    // and returns false.
    bool applicationDidFinishLaunching() override {
        GLView* view = m_headless ? GLView::createHeadless(1280, 720)
                                  : GLView::createWithRect("engine sample", 1280, 720);
        if (!view) {
            std::fprintf(stderr, "engine-sample: no view could be created\n");
            return false;
        }
        // The design size equals the requested view size, so layout units match pixels one to one.
        // At another size EXACT_FIT stretches each axis on its own.
        view->setDesignResolutionSize(1280, 720, ResolutionPolicy::EXACT_FIT);
        Director* director = Director::getInstance();
        director->setOpenGLView(view);
        director->setAnimationInterval(1.0 / 60);
        FileUtils::getInstance()->setResourceRoot(m_resources);
        FileUtils::getInstance()->addSearchPath(m_resources);
        if (!sample::makePictures()) {
            std::fprintf(stderr, "engine-sample: the pictures could not be made\n");
            return false;
        }
        SampleScene* scene = SampleScene::create();
        if (!scene) {
            std::fprintf(stderr, "engine-sample: the sample screen could not be built\n");
            return false;
        }
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

private:
    bool m_headless;
    std::string m_resources;
};

}  // namespace

// Bad arguments and scripts that can't be loaded end with status 2 before the application is
// created.
int main(int argc, char** argv) {
    automation::AutomationOptions options;
    std::string resources = executableFolder() + "/engine-sample-res";
    for (int i = 1; i < argc; ++i) {
        std::string error;
        switch (automation::parseAutomationFlag(argc, argv, i, options, error)) {
            // This continue belongs to the for loop and goes on to the next argument, whereas the
            // break below only leaves the switch, so the argument is then tried as --res.
            case automation::FlagResult::TAKEN: continue;
            case automation::FlagResult::ERROR: std::fprintf(stderr, "engine-sample: %s\n", error.c_str()); return 2;
            case automation::FlagResult::NOT_OURS: break;
        }
        // A --res without a value after it fails this test and ends in the usage text.
        if (std::strcmp(argv[i], "--res") == 0 && i + 1 < argc) {
            resources = argv[++i];
            continue;
        }
        std::fprintf(stderr, "usage: engine-sample [--headless] [--script FILE] [--shot FILE.png] [--res DIR]\n");
        return 2;
    }
    if (options.headless) automation::prepareHeadlessEnvironment();

    automation::ScriptRunner runner;
    std::string error;
    // A script takes precedence: when both a script and a shot are given, the shot option isn't
    // looked at here. Either way the runner is started before the application runs.
    if (!options.scriptFile.empty()) {
        if (!runner.loadFile(options.scriptFile, error)) {
            std::fprintf(stderr, "script: %s\n", error.c_str());
            return 2;
        }
        runner.start();
    } else if (!options.shotFile.empty()) {
        if (!runner.loadShot(options.shotFile)) {
            std::fprintf(stderr, "engine-sample: bad screenshot name\n");
            return 2;
        }
        runner.start();
    }

    SampleApp app(options.headless, resources);
    // app.run() is evaluated first, so the runner is asked for the exit status only after the
    // application has finished, with the application's own result to work from.
    return runner.exitStatus(app.run());
}
