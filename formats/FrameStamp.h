// A machine-readable stamp that the simulator draws into every frame it renders and readers find
// again in what was presented (the client's own read-back, the glass benchmark's probe of the
// screen), so that latency can be measured glass to glass: the capture time on the machine's
// monotonic clock and, per fighter, the sequence number of the last game-pad state the game applied.
//
// The stamp is a grid of 20 x 4 cells of 4 x 4 pixels (80 x 16) in the bottom-right corner of the
// fight a 1280 x 720 frame shows (x 1008, y 656: its right edge 192 columns from the frame's, clear
// of the live screen's right column; 48 rows above the bottom edge, clear of the comment strip the
// screens lay over the bottom of the picture), each cell black (0) or white (1). Small, so that a
// viewer's eye is not drawn to it; cells on the encoder's 4 x 4 transform grid, which survive H.264
// at the game server's lowest bitrate. 80 bits, first row first, most significant bit first: 4 sync
// bits 1011, 32 bits capture time (microseconds, modulo 2^32), 16 bits P1 pad sequence, 16 bits P2
// pad sequence (low 16 bits each), the flash bit (the picture carries the flash of a sound-and-picture
// check), 3 zero bits, 8 bits CRC-8 (poly 0x07) over the 72 bits before it.
#pragma once

#include <cstdint>

namespace stamp {

constexpr int kCell = 4;
constexpr int kCols = 20;
constexpr int kRows = 4;
constexpr int kWidth = kCols * kCell;   // 80
constexpr int kHeight = kRows * kCell;  // 16
constexpr int kBottomMargin = 48;       // rows between the stamp and the bottom edge, at 720
constexpr int kRightMargin = 192;       // columns between the stamp and the right edge, at 1280

struct FrameStamp {
    uint32_t captureUs = 0;   // monotonic microseconds, modulo 2^32
    uint16_t padSeq[2] = {0, 0};
    bool flash = false;       // the picture shows the flash that goes with a tone burst in the sound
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
