// A machine-readable stamp that the simulator draws into every frame it renders and the client reads
// back from what it presented, so that latency can be measured glass to glass: the capture time on
// the machine's monotonic clock and, per fighter, the sequence number of the last game-pad state the
// game applied.
//
// The stamp is a grid of 20 x 4 cells of 16 x 16 pixels (320 x 64) centred near the bottom of a
// 1280 x 720 frame (x 480, y 608: 48 rows above the bottom edge, clear of the comment strip the
// screens lay over the bottom of the picture), each cell black (0) or white (1). Cells that large, aligned to the encoder's
// 16-pixel blocks, survive H.264 at the game server's lowest bitrate. 80 bits, first row first, most
// significant bit first: 4 sync bits 1011, 32 bits capture time (microseconds, modulo 2^32), 16 bits
// P1 pad sequence, 16 bits P2 pad sequence (low 16 bits each), 4 zero bits, 8 bits CRC-8 (poly 0x07)
// over the 72 bits before the zero bits.
#pragma once

#include <cstdint>

namespace stamp {

constexpr int kCell = 16;
constexpr int kCols = 20;
constexpr int kRows = 4;
constexpr int kWidth = kCols * kCell;   // 320
constexpr int kHeight = kRows * kCell;  // 64
constexpr int kBottomMargin = 48;       // rows between the stamp and the bottom edge, at 720

struct FrameStamp {
    uint32_t captureUs = 0;   // monotonic microseconds, modulo 2^32
    uint16_t padSeq[2] = {0, 0};
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;  // pixels, origin top left
};

// Where the stamp sits in a frame of that size (scaled with it when the frame is not 1280 wide).
Rect Place(int frameWidth, int frameHeight);

// Draws the stamp into an RGBA picture (top-left origin, `stride` bytes a row).
void Draw(uint8_t* rgba, int stride, int frameWidth, int frameHeight, const FrameStamp& stamp);

// Reads a stamp from a picture that holds exactly the stamp's rectangle, at any scale (the
// rectangle of Place() cut out of a presented frame, or read back from a window). `bottomUp`: the
// rows are stored bottom first (a GL read-back). False when the sync bits or the check do not match.
bool Read(const uint8_t* rgba, int stride, int width, int height, bool bottomUp, FrameStamp* out);

// Reads the stamp from a whole frame (the rectangle of Place()).
bool ReadFrame(const uint8_t* rgba, int stride, int frameWidth, int frameHeight, FrameStamp* out);

// The full monotonic time of a 32-bit capture stamp, given a monotonic time `nowUs` (same clock)
// taken after the capture and less than 2^31 µs (about 35 minutes) later.
int64_t Unwrap(uint32_t captureUs, int64_t nowUs);

// The machine's monotonic clock in microseconds (the clock stamps use; the same in every process).
int64_t NowUs();

}  // namespace stamp
