/*
 * Turns a stamp into 80 black or white cells and back. Draw encodes the fields into a bit array
 * and paints it into the rectangle Place works out; ReadFrame takes the same rectangle from Place
 * and hands it to Read, which measures each cell, derives its threshold from the sync cells and
 * fills the fields only after the sync, zero and CRC bits match. Nothing is kept between calls, so
 * drawing and reading agree only through the shared bit positions and Place.
 */
#include "FrameStamp.h"

#include <algorithm>
#include <chrono>

namespace stamp {

namespace {

constexpr int kBits = kCols * kRows;  // 80
constexpr int kCheckedBits = 72;      // sync, time, two sequences
constexpr int kCrcAt = 72;
constexpr int kFlashAt = 68;  // then three zero bits
constexpr uint8_t kSync[4] = {1, 0, 1, 1};

// Takes one bit per array element, starting from zero and with no final inversion. Encode and Read
// must both run it over the same 72 bits.
uint8_t Crc8(const uint8_t* bits, int count) {
    uint8_t crc = 0;
    for (int i = 0; i < count; ++i) {
        const bool top = (crc & 0x80) != 0;
        crc = static_cast<uint8_t>(crc << 1);
        if (top != (bits[i] != 0)) crc ^= 0x07;
    }
    return crc;
}

void PutBits(uint8_t* bits, int at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bits[at + i] = (value >> (count - 1 - i)) & 1u;
}

uint32_t GetBits(const uint8_t* bits, int at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 1) | bits[at + i];
    return v;
}

void Encode(const FrameStamp& s, uint8_t* bits) {
    std::fill(bits, bits + kBits, 0);
    for (int i = 0; i < 4; ++i) bits[i] = kSync[i];
    PutBits(bits, 4, s.captureUs, 32);
    PutBits(bits, 36, s.padSeq[0], 16);
    PutBits(bits, 52, s.padSeq[1], 16);
    bits[kFlashAt] = s.flash ? 1 : 0;
    // Comes last because the CRC covers the sync, field, flash and zero bits set above.
    PutBits(bits, kCrcAt, Crc8(bits, kCheckedBits), 8);
}

}  // namespace

// Width and height scale separately, in integer division: 1920 x 1080 gives w 120, h 24, x 1920 -
// 120 - 288 = 1512 and y 1080 - 24 - 72 = 984.
Rect Place(int frameWidth, int frameHeight) {
    // Scaled from the 1280 x 720 layout, where the cells sit on the encoder's 4 x 4 block grid.
    Rect r;
    r.w = kWidth * frameWidth / 1280;
    r.h = kHeight * frameHeight / 720;
    r.x = frameWidth - r.w - kRightMargin * frameWidth / 1280;
    // Above the bottom 48 rows, where the screens run their comment strip over the picture, and left
    // of the live screen's right column.
    r.y = frameHeight - r.h - kBottomMargin * frameHeight / 720;
    return r;
}

void Draw(uint8_t* rgba, int stride, int frameWidth, int frameHeight, const FrameStamp& stamp) {
    if (!rgba || frameWidth <= 0 || frameHeight <= 0) return;
    uint8_t bits[kBits];
    Encode(stamp, bits);
    const Rect r = Place(frameWidth, frameHeight);
    for (int y = 0; y < r.h; ++y) {
        const int py = r.y + y;
        if (py < 0 || py >= frameHeight) continue;
        // With r.h = 24, y 0 to 5 fall in row 0 and y 6 starts row 1. A frame under 45 rows high
        // gives r.h = 0, and the loop then never reaches this division.
        const int row = std::min(kRows - 1, y * kRows / r.h);
        uint8_t* line = rgba + static_cast<size_t>(py) * stride;
        for (int x = 0; x < r.w; ++x) {
            const int px = r.x + x;
            if (px < 0 || px >= frameWidth) continue;
            const int col = std::min(kCols - 1, x * kCols / r.w);
            const uint8_t v = bits[row * kCols + col] ? 255 : 0;
            uint8_t* p = line + px * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
}

bool Read(const uint8_t* rgba, int stride, int width, int height, bool bottomUp, FrameStamp* out) {
    if (!rgba || !out || width < kCols || height < kRows) return false;
    // The mean brightness of the middle half of each cell: its edges carry the encoder's ringing.
    int level[kBits];
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col) {
            const int x0 = col * width / kCols, x1 = (col + 1) * width / kCols;
            const int y0 = row * height / kRows, y1 = (row + 1) * height / kRows;
            // A cell 6 pixels wide drops one column on either side and averages four; under 4
            // pixels the quarter is 0 and the whole cell counts.
            const int qx = (x1 - x0) / 4, qy = (y1 - y0) / 4;
            long sum = 0, n = 0;
            for (int y = y0 + qy; y < y1 - qy; ++y) {
                const int storedRow = bottomUp ? height - 1 - y : y;
                const uint8_t* line = rgba + static_cast<size_t>(storedRow) * stride;
                for (int x = x0 + qx; x < x1 - qx; ++x) {
                    const uint8_t* p = line + x * 4;
                    sum += p[0] + p[1] + p[2];
                    n += 3;
                }
            }
            level[row * kCols + col] = n ? static_cast<int>(sum / n) : 0;
        }
    // The sync cells give the white and black of this picture.
    const int white = (level[0] + level[2] + level[3]) / 3, black = level[1];
    if (white - black < 64) return false;
    const int threshold = (white + black) / 2;
    uint8_t bits[kBits];
    for (int i = 0; i < kBits; ++i) bits[i] = level[i] > threshold ? 1 : 0;
    // The contrast test can pass with one wrong sync cell: 255, 255 and 0 against black 0 average
    // 170, the threshold is 85, and the third cell fails here.
    for (int i = 0; i < 4; ++i)
        if (bits[i] != kSync[i]) return false;
    if (GetBits(bits, kFlashAt + 1, 3) != 0 || GetBits(bits, kCrcAt, 8) != Crc8(bits, kCheckedBits)) return false;
    out->captureUs = GetBits(bits, 4, 32);
    out->padSeq[0] = static_cast<uint16_t>(GetBits(bits, 36, 16));
    out->padSeq[1] = static_cast<uint16_t>(GetBits(bits, 52, 16));
    out->flash = bits[kFlashAt] != 0;
    return true;
}

bool ReadFrame(const uint8_t* rgba, int stride, int frameWidth, int frameHeight, FrameStamp* out) {
    if (!rgba || frameWidth <= 0 || frameHeight <= 0) return false;
    const Rect r = Place(frameWidth, frameHeight);
    // Read gets a bare pointer into the frame, so the rectangle must lie wholly inside it.
    if (r.x < 0 || r.y < 0 || r.x + r.w > frameWidth || r.y + r.h > frameHeight) return false;
    return Read(rgba + static_cast<size_t>(r.y) * stride + static_cast<size_t>(r.x) * 4, stride, r.w, r.h, false,
                out);
}

// The unsigned subtraction survives a wrap: captureUs 4294967280 and nowUs 4294967312 (2^32 + 16)
// give age 32, hence 4294967280.
int64_t Unwrap(uint32_t captureUs, int64_t nowUs) {
    const uint32_t age = static_cast<uint32_t>(nowUs) - captureUs;  // modulo 2^32
    return nowUs - static_cast<int64_t>(age);
}

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace stamp
