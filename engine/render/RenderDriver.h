// Which SDL renderer a window draws with. A GL without a GPU behind it (Mesa's llvmpipe) rasterises
// every 2D copy through a JIT: several times the CPU of SDL's own software renderer for the same
// frame, plus ~70 MB of LLVM and Mesa mapped into the process. So without a GPU device the window
// draws in software, straight into the X server's shared-memory framebuffer; with one, SDL chooses.
// SDL_RENDER_DRIVER (or SDL_HINT_RENDER_DRIVER set before the window) still decides when given.
#pragma once

#include <string>

namespace engine {

// A GPU this process can drive: a DRM render node (dri/renderD*) or NVIDIA's control device
// (nvidiactl) under `devDir` that it may open for reading and writing.
bool HasGpuDevice(const std::string& devDir);

// Sets SDL's render-driver and framebuffer hints for the next window: software where (on Linux)
// there is no GPU under /dev and nobody chose a driver. Returns whether the window will draw in
// software. Call before the window is made.
bool ChooseRenderDriver();

}  // namespace engine
