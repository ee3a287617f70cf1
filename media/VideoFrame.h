// One decoded picture waiting in the video view's queue: a private copy of the decoder's frame.
#pragma once

struct VideoFrame {
    int format;           // the engine's pixel-format value: RGBA8888 (2) or BGRA8888 (1)
    bool opaque;          // every alpha byte is 255 (the decoder says so), so it need not be looked at
    unsigned char* data;  // width * height * 4 bytes, malloc'd; owned by the view's queue
    unsigned length;      // bytes copied into data (the rest, if any, is zeroed)
    int width;            // pixels
    int height;           // pixels
    // Monotonic clock in microseconds, 0 when unknown (for the latency log): when the compressed
    // unit reached the decoder, when it was decoded, when it was handed to the view.
    long long receivedUs;
    long long decodedUs;
    long long handedUs;
};
