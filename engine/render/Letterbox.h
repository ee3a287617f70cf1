// Where the design area lies in a frame of another shape. Exact fit stretches it over the whole
// frame, each axis on its own; keeping the aspect scales both axes alike, as large as fits, and
// centres the picture with bars (top and bottom, or left and right) over the rest. One definition
// for both the picture (where the frame is presented) and input (where a tap lands).
#pragma once

namespace engine {

struct FitRect {
    float x = 0, y = 0;  // the picture's top-left corner in frame pixels
    float w = 0, h = 0;  // its size in frame pixels
};

// Zero or negative sizes give the whole frame (nothing to fit).
FitRect FitDesignInFrame(float frameW, float frameH, float designW, float designH, bool keepAspect);

}  // namespace engine
