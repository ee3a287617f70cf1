// One picture slot of the video view: a streaming texture of the view's size and, while the texture
// is locked, its memory, which the decoder's thread writes the next picture into.
#pragma once

namespace engine {
class Texture2D;
}

struct VideoFrame {
    engine::Texture2D* texture;  // retained by the slot; 1280x720, B G R A; null for a planar slot
    unsigned char* data;         // the locked texture's memory, null while it is unlocked (shown);
                                 // a planar slot's own buffer (I420, pitch = the Y rows' bytes)
    int pitch;                   // bytes from one row of data to the next
    int format;           // the engine's pixel-format value of the picture given: RGBA8888 (2) or BGRA8888 (1)
    bool opaque;          // every alpha byte written is 255
    unsigned length;      // bytes of the picture given (the rest of the texture is transparent)
    int width;            // pixels of the picture given
    int height;           // pixels
    // Monotonic clock in microseconds, 0 when unknown (for the latency log): when the compressed
    // unit reached the decoder, when it was decoded, when it was handed to the view.
    long long receivedUs;
    long long decodedUs;
    long long handedUs;
};
