#include "render/RenderDriver.h"

#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <cstring>

namespace engine {

namespace {
bool HasEntry(const std::string& dir, const char* prefix) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) != 0) continue;
        if (access((dir + "/" + e->d_name).c_str(), R_OK | W_OK) == 0) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}
}  // namespace

bool HasGpuDevice(const std::string& devDir) {
    return HasEntry(devDir + "/dri", "renderD") || HasEntry(devDir, "nvidiactl");
}

bool ChooseRenderDriver() {
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (chosen && *chosen) {
        if (std::strcmp(chosen, "software") != 0) return false;
    } else {
#ifdef __linux__
        if (HasGpuDevice("/dev")) return false;
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
#else
        return false;  // elsewhere a GPU is not told by /dev: SDL chooses
#endif
    }
    // SDL would otherwise put the software frame into a GL texture to show it: the very GL avoided.
    if (!SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return true;
}

}  // namespace engine
