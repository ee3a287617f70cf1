/*
 * Tests how the render driver is picked: by looking for device nodes under a given folder, and by
 * reading the user's choice from SDL hints. Fake device trees are built in temporary folders, so
 * the lookup can be tested without real hardware. The driver tests set environment variables and
 * then read back the hints left by ChooseRenderDriver, whose result tells whether software drawing
 * was picked. Hints and environment belong to the whole process, so a scoped helper resets both
 * around each scenario.
 */
#include "render/RenderDriver.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"

namespace {

using engine::ChooseRenderDriver;
using engine::HasGpuDevice;

TEST(RenderDriver, AGpuIsARenderNodeOrNvidiasControlDeviceThisProcessMayOpen) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // under the fake /dev
        bool gpu;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"a render node", {"dri/renderD128"}, true},
        {"a second render node only", {"dri/renderD129"}, true},
        {"a display node without a render node", {"dri/card0"}, false},
        {"NVIDIA's control device", {"nvidiactl"}, true},
        {"a render node's name elsewhere", {"renderD128", "misc/dri/renderD128"}, false},
        {"other devices", {"null", "dri/by-path/x", "nvidia-modeset-like"}, false},
    };
    for (const Case& c : cases) {
        testutil::TempDir dev;
        // Empty regular files stand in for device nodes, so a match rests on the path and on being
        // able to open it, not on the file type.
        for (const std::string& f : c.files) testutil::writeFile(dev / f, "");
        EXPECT_EQ(HasGpuDevice(dev.path()), c.gpu) << c.what;
    }
}

TEST(RenderDriver, ANodeThisProcessMayNotOpenIsNoGpu) {
    if (geteuid() == 0) GTEST_SKIP() << "root may open any node";
    testutil::TempDir dev;
    testutil::writeFile(dev / "dri/renderD128", "");
    // Mode 0444 lets the owner read but not write, so the expected refusal shows that a node open
    // for reading alone does not count.
    ASSERT_EQ(chmod((dev / "dri/renderD128").c_str(), 0444), 0);
    EXPECT_FALSE(HasGpuDevice(dev.path()));
}

struct Hints {
    Hints() { clear(); }
    ~Hints() { clear(); }
    static void clear() {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr);
        unsetenv(SDL_HINT_RENDER_DRIVER);
        unsetenv(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    // An unset hint reads as "", which spares the checks a null test. SDL_GetHint also looks at
    // the environment variable of the same name, so values given with setenv show up here.
    static std::string get(const char* name) {
        const char* v = SDL_GetHint(name);
        return v ? v : "";
    }
};

TEST(RenderDriver, TheUsersChoiceStandsAndSoftwareAlwaysDrawsStraightIntoTheFramebuffer) {
    {
        Hints h;
        setenv(SDL_HINT_RENDER_DRIVER, "opengl", 1);
        EXPECT_FALSE(ChooseRenderDriver());
        EXPECT_EQ(Hints::get(SDL_HINT_RENDER_DRIVER), "opengl");
        EXPECT_EQ(Hints::get(SDL_HINT_FRAMEBUFFER_ACCELERATION), "");
    }
    {
        Hints h;
        setenv(SDL_HINT_RENDER_DRIVER, "software", 1);
        EXPECT_TRUE(ChooseRenderDriver());
        EXPECT_EQ(Hints::get(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0");
    }
    {
        Hints h;  // the user's framebuffer choice stands too
        setenv(SDL_HINT_RENDER_DRIVER, "software", 1);
        setenv(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1", 1);
        EXPECT_TRUE(ChooseRenderDriver());
        EXPECT_EQ(Hints::get(SDL_HINT_FRAMEBUFFER_ACCELERATION), "1");
    }
    {
        Hints h;  // nobody chose: this machine's devices decide (on Linux; elsewhere SDL does)
#ifdef __linux__
        // The expectation comes from the same probe, so the test holds on machines with and
        // without a GPU.
        const bool software = !HasGpuDevice("/dev");
#else
        const bool software = false;
#endif
        EXPECT_EQ(ChooseRenderDriver(), software);
        EXPECT_EQ(Hints::get(SDL_HINT_RENDER_DRIVER), software ? "software" : "");
        EXPECT_EQ(Hints::get(SDL_HINT_FRAMEBUFFER_ACCELERATION), software ? "0" : "");
    }
}

}  // namespace
