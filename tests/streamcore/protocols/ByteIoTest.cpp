/*
 * Checks the byte writer, byte reader and frame builder on buffers in memory. Values carry no
 * tags, so they must be read in the order they were written. A failed read marks the reader for
 * good, which lets callers check ok() once after a series of reads.
 */
#include <gtest/gtest.h>

#include "net/ByteIo.h"
#include "net/Frame.h"

using namespace Ostrel::net;

TEST(ByteIo, RoundTripsEveryWidthBigEndian) {
    std::vector<uint8_t> buf;
    ByteWriter w(&buf);
    w.U8(0xAB);
    w.U16(0x1234);
    w.U32(0xDEADBEEF);
    w.U64(0x0102030405060708ull);
    w.I32(-2);
    w.Str("hello", 100);
    // The second 4 is the length in front of the string, so the total is 28 bytes.
    ASSERT_EQ(buf.size(), 1u + 2 + 4 + 8 + 4 + 4 + 5);
    EXPECT_EQ(buf[1], 0x12);  // network order
    ByteReader r(buf.data(), buf.size());
    EXPECT_EQ(r.U8(), 0xAB);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_EQ(r.U64(), 0x0102030405060708ull);
    EXPECT_EQ(r.I32(), -2);
    EXPECT_EQ(r.Str(100), "hello");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteIo, WriterCutsStringsToTheirLimit) {
    std::vector<uint8_t> buf;
    ByteWriter(&buf).Str(std::string(50, 'x'), 10);
    ByteReader r(buf.data(), buf.size());
    EXPECT_EQ(r.Str(10), std::string(10, 'x'));
    EXPECT_TRUE(r.ok());
}

struct BadRead {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t limit;
};

TEST(ByteIo, ShortOrOverlongReadsFailAndStayFailed) {
    const BadRead cases[] = {
        {"length beyond the buffer", {0, 0, 0, 9, 'a', 'b'}, 100},
        {"length above the limit", {0, 0, 0, 3, 'a', 'b', 'c'}, 2},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 1u << 30},
        {"truncated length", {0, 0}, 100},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh reader, since a failure cannot be cleared by reading on.
        ByteReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.Str(c.limit), "") << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.U32(), 0u) << c.name;  // later reads yield zeros
        EXPECT_FALSE(r.ok()) << c.name;
    }
}

TEST(Frame, BuilderWritesLengthAndType) {
    FrameBuilder f(0x8100);
    f.w().U16(7);
    f.w().U32(1);
    auto frame = f.Finish();
    ASSERT_EQ(frame.size(), kFrameHeaderSize + 6);
    // The length counts the payload alone, 2 + 4 bytes, without the header.
    EXPECT_EQ(GetU32(frame.data()), 6u);
    EXPECT_EQ(GetU16(frame.data() + 4), 0x8100);
}
