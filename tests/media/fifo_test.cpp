/*
 * Tests the byte ring behind fifo_t, from argument checks through wrap-around to use by two
 * threads. The single-threaded tests first move the read and write positions, then check how much
 * each call accepted, which bytes came back and, in two tests, where the pointers in the struct
 * ended up. The stress test at the end runs one writer thread against one reader and compares each
 * byte with a value computed from its position. Rings are held in a smart pointer, so a failed
 * ASSERT still frees them.
 */
#include "fifo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FifoDeleter {
    // unique_ptr skips the deleter for null, so a refused fifo_alloc needs no special case.
    void operator()(fifo_t* f) const { fifo_free(f); }
};
using Fifo = std::unique_ptr<fifo_t, FifoDeleter>;

// Consecutive characters make a lost or swapped byte visible: bytes('0', 10) is "0123456789".
std::string bytes(char first, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i));
    return s;
}

TEST(Fifo, AllocRejectsNonPositiveSizes) {
    EXPECT_EQ(fifo_alloc(0), nullptr);
    EXPECT_EQ(fifo_alloc(-5), nullptr);
    Fifo f(fifo_alloc(16));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fifo_size(f.get()), 0);
    // The whole capacity is usable; no byte is set aside to tell a full ring from an empty one.
    EXPECT_EQ(fifo_space(f.get()), 16);
}

TEST(Fifo, NullAndNonPositiveArgumentsDoNothing) {
    char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(fifo_write(nullptr, buf, 4), 0);
    EXPECT_EQ(fifo_read(nullptr, buf, 4), 0);
    EXPECT_EQ(fifo_size(nullptr), 0);
    EXPECT_EQ(fifo_space(nullptr), 0);
    fifo_drain(nullptr);
    fifo_free(nullptr);

    Fifo f(fifo_alloc(8));
    // With 4 bytes stored, a read that wrongly went ahead would have something to take, and the
    // size check below would notice.
    ASSERT_EQ(fifo_write(f.get(), buf, 4), 4);
    struct Case {
        const char* what;
        bool nullBuffer;
        int len;
    };
    for (const Case& c : {Case{"null buffer", true, 4}, Case{"zero length", false, 0},
                          Case{"negative length", false, -3}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fifo_write(f.get(), c.nullBuffer ? nullptr : buf, c.len), 0);
        EXPECT_EQ(fifo_read(f.get(), c.nullBuffer ? nullptr : buf, c.len), 0);
        EXPECT_EQ(fifo_size(f.get()), 4);
    }
}

// Each case: capacity, bytes written then read before (to move both positions), then one write
// and one read with the lengths given; checks what each call accepted and the data order.
struct WrapCase {
    const char* what;
    int capacity;
    int advance;    // written and read beforehand
    int writeLen;
    int wantWritten;
    int readLen;
    int wantRead;
};

class FifoWrap : public ::testing::TestWithParam<WrapCase> {};

// Runs one table row. For "over-long read returns fill", 5 bytes go in, 12 are asked for and 5
// come out, leaving size 0.
TEST_P(FifoWrap, KeepsBytesInOrder) {
    const WrapCase& c = GetParam();
    Fifo f(fifo_alloc(c.capacity));
    ASSERT_NE(f, nullptr);
    std::vector<char> scratch(c.capacity + 8);
    const std::string pre = bytes('a', c.advance);
    ASSERT_EQ(fifo_write(f.get(), pre.data(), c.advance), c.advance);
    // The ring is empty again, but both positions have moved on by advance bytes. advance may not
    // exceed capacity, or the write above would come up short.
    ASSERT_EQ(fifo_read(f.get(), scratch.data(), c.advance), c.advance);

    const std::string in = bytes('A', c.writeLen);
    EXPECT_EQ(fifo_write(f.get(), in.data(), c.writeLen), c.wantWritten);
    EXPECT_EQ(fifo_size(f.get()), c.wantWritten);
    EXPECT_EQ(fifo_space(f.get()), c.capacity - c.wantWritten);

    // Filled with '#' and one byte longer than the read, so out[wantRead] exists even when the
    // read is served in full and shows whether fifo_read went too far.
    std::vector<char> out(c.readLen + 1, '#');
    EXPECT_EQ(fifo_read(f.get(), out.data(), c.readLen), c.wantRead);
    EXPECT_EQ(std::string(out.data(), c.wantRead), in.substr(0, c.wantRead));
    EXPECT_EQ(out[c.wantRead], '#') << "wrote past what it delivered";
    EXPECT_EQ(fifo_size(f.get()), c.wantWritten - c.wantRead);
}

// In the over-long write the position is 3, so of the 20 bytes offered 16 are taken: 13 up to the
// end and 3 at the start. In the exact-end row 6 + 10 is 16, so the position reaches the end with
// nothing left to wrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, FifoWrap,
    ::testing::Values(
        // 10 bytes into 16 whose write position is 4 before the end: 4 at the end, 6 at the start.
        WrapCase{"write wraps", 16, 12, 10, 10, 10, 10},
        WrapCase{"write ends exactly at the end", 16, 6, 10, 10, 10, 10},
        WrapCase{"read wraps after write wrapped", 16, 14, 16, 16, 16, 16},
        WrapCase{"over-long write is cut to the space", 16, 3, 20, 16, 16, 16},
        WrapCase{"over-long read returns fill", 16, 9, 5, 5, 12, 5},
        WrapCase{"partial read leaves the rest", 8, 7, 6, 6, 2, 2},
        WrapCase{"one byte ring", 1, 0, 3, 1, 3, 1}),
    [](const ::testing::TestParamInfo<WrapCase>& info) {
        std::string name = info.param.what;
        // gtest does not accept spaces or dashes in a parameter name, so "write wraps" becomes
        // "write_wraps". The names must still differ after this replacement.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Fifo, WrapStoresAtEndThenAtStart) {
    // Direct look at the storage: the write that wraps puts its head at the end, its tail first.
    Fifo f(fifo_alloc(16));
    char scratch[16];
    fifo_write(f.get(), bytes('a', 12).data(), 12);
    fifo_read(f.get(), scratch, 12);
    ASSERT_EQ(fifo_write(f.get(), bytes('0', 10).data(), 10), 10);
    EXPECT_EQ(std::string(f->buffer + 12, 4), "0123");
    EXPECT_EQ(std::string(f->buffer, 6), "456789");
    // From 12, ten more bytes lead to 22, which is 6 in a ring of 16.
    EXPECT_EQ(f->write, f->buffer + 6);
}

TEST(Fifo, FullRingAcceptsNothingUntilRead) {
    Fifo f(fifo_alloc(4));
    char c[4];
    EXPECT_EQ(fifo_write(f.get(), "wxyz", 4), 4);
    EXPECT_EQ(fifo_write(f.get(), "q", 1), 0);
    EXPECT_EQ(fifo_read(f.get(), c, 1), 1);
    // Reading 'w' freed one byte, and 'q' goes into that place at the start of the storage. The
    // next read therefore has to wrap to return "xyzq".
    EXPECT_EQ(fifo_write(f.get(), "q", 1), 1);
    EXPECT_EQ(fifo_read(f.get(), c, 4), 4);
    EXPECT_EQ(std::string(c, 4), "xyzq");
}

TEST(Fifo, DrainEmptiesAndRewinds) {
    Fifo f(fifo_alloc(8));
    fifo_write(f.get(), "abcdef", 6);
    char c[8];
    fifo_read(f.get(), c, 3);
    // Before this call the read position is 3 and the write position 6, so a drain that merely
    // made them equal would fail the two pointer checks.
    fifo_drain(f.get());
    EXPECT_EQ(fifo_size(f.get()), 0);
    EXPECT_EQ(fifo_space(f.get()), 8);
    EXPECT_EQ(f->read, f->buffer);
    EXPECT_EQ(f->write, f->buffer);
    EXPECT_EQ(fifo_read(f.get(), c, 8), 0);
}

// One writer and one reader hammer a small ring with odd, changing chunk sizes; the reader must
// see the exact byte sequence the writer produced.
TEST(FifoStress, OneWriterOneReaderKeepDataIntact) {
    // 4 MiB, which is over 4000 trips round the 1021-byte ring.
    constexpr int kTotal = 4 << 20;
    Fifo f(fifo_alloc(1021));
    // The expected byte follows from its position alone, so the reader can check it without
    // sharing anything but the ring with the writer.
    auto byteAt = [](uint32_t i) { return static_cast<char>((i * 2654435761u) >> 24); };

    std::thread writer([&] {
        char chunk[97];
        uint32_t pos = 0;
        int len = 1;
        while (pos < kTotal) {
            // Lengths cycle through 1 to 97 here and 1 to 89 in the reader, so the two sides drift
            // and wraps fall at changing places within a chunk.
            len = len % 97 + 1;
            const int n = std::min<int>(len, kTotal - pos);
            for (int i = 0; i < n; ++i) chunk[i] = byteAt(pos + i);
            int off = 0;
            while (off < n) {
                // A nearly full ring may take just part of the chunk; the loop offers the rest
                // again from off.
                const int w = fifo_write(f.get(), chunk + off, n - off);
                off += w;
                if (w == 0) std::this_thread::yield();
            }
            pos += n;
        }
    });

    char chunk[89];
    uint32_t pos = 0;
    int len = 1;
    uint32_t mismatches = 0;
    while (pos < kTotal) {
        len = len % 89 + 1;
        const int r = fifo_read(f.get(), chunk, len);
        if (r == 0) std::this_thread::yield();
        // Mismatches are summed and checked once at the end, not asserted for each of the four
        // million bytes.
        for (int i = 0; i < r; ++i) mismatches += chunk[i] != byteAt(pos + i);
        pos += r;
    }
    writer.join();
    EXPECT_EQ(pos, static_cast<uint32_t>(kTotal));
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(fifo_size(f.get()), 0);
}

}  // namespace
