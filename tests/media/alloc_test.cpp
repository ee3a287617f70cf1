// Nothing is allocated after Start on the write and callback paths. This binary replaces the
// global allocation functions (operator new and the C allocator) with counting ones.
#include <SLES/OpenSLES_Desktop.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "SLESPlayer.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers install their own malloc and operator new, so the counting versions are left out
// and each test skips itself.
#define ARENA_COUNT_ALLOCATIONS 0
#else
#define ARENA_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> g_counting{false};
// Counts from whichever thread allocates while g_counting is true, so work done on an audio thread
// is seen too. Both atomics are process-wide, which allows one measurement at a time.
std::atomic<long> g_allocations{0};
inline void noteAllocation() {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if ARENA_COUNT_ALLOCATIONS
extern "C" {
// These are glibc's own entry points. The wrappers must call them, because calling malloc from
// inside the replaced malloc would recurse. free is not replaced, since glibc's free already
// accepts this memory.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    noteAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    noteAllocation();
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    noteAllocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
    noteAllocation();
    return __libc_memalign(a, n);
}
}

void* operator new(size_t n) {
    noteAllocation();
    // Goes straight to __libc_malloc so that one new counts once, not a second time through
    // malloc. A request for 0 bytes becomes 1, because operator new may not return null.
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
#endif

namespace {

// Measures one stretch of code: the constructor zeroes the count and then switches counting on,
// and stop() switches it off and returns the total. The destructor switches it off as well when a
// scope is left without stop().
class CountAllocations {
public:
    CountAllocations() {
        g_allocations.store(0);
        g_counting.store(true);
    }
    long stop() {
        g_counting.store(false);
        return g_allocations.load();
    }
    ~CountAllocations() { g_counting.store(false); }
};

// Guards the other tests: if the hooks were not linked in, their zero would mean nothing. Three
// allocations are expected here, the vector object, its 64 bytes of storage and the malloc.
TEST(NoAllocationAfterStart, HookCountsAllocations) {
#if !ARENA_COUNT_ALLOCATIONS
    GTEST_SKIP() << "sanitizer builds own the allocator";
#endif
    CountAllocations count;
    std::vector<char>* v = new std::vector<char>(64);
    void* p = std::malloc(16);
    const long n = count.stop();
    delete v;
    std::free(p);
    EXPECT_GE(n, 3);
}

TEST(NoAllocationAfterStart, WriteAndCallbackPaths) {
#if !ARENA_COUNT_ALLOCATIONS
    GTEST_SKIP() << "sanitizer builds own the allocator";
#endif
    // In manual mode the callback runs inside slDesktopPull, so writes and callbacks interleave in
    // a fixed order on this thread.
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_MANUAL);
    CSLESPlayer player;
    ASSERT_TRUE(player.Start(2, 0, 44100, 4096));
    const int len = player.GetBufferLength();
    // Both buffers get their storage before counting begins, so it does not show up in the result.
    std::vector<char> pcm(3000, 5), device(len);
    long n = 0;
    {
        CountAllocations count;
        for (int k = 0; k < 200; ++k) {
            player.Write(pcm.data(), static_cast<int>(pcm.size()));  // fills, then overruns
            if (k % 3 == 0) slDesktopPull(device.data(), len);     // callback: read, gain, enqueue
            if (k == 50) player.SetVolume(0.7);
            if (k == 120) player.Flush();
        }
        for (int k = 0; k < 40; ++k) slDesktopPull(device.data(), len);  // starved callbacks
        // Read before the EXPECT, because gtest may allocate while it reports.
        n = count.stop();
    }
    EXPECT_EQ(n, 0);
    player.Stop();
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
}

TEST(NoAllocationAfterStart, OnTheSdlAudioThread) {
#if !ARENA_COUNT_ALLOCATIONS
    GTEST_SKIP() << "sanitizer builds own the allocator";
#endif
    // SDL's dummy driver needs no sound hardware. The variable has to be set before the player
    // opens the device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    slDesktopSetOutputMode(SL_DESKTOP_OUTPUT_DEVICE);
    CSLESPlayer player;
    ASSERT_TRUE(player.Start(2, 0, 44100, 256));
    SLDesktopPlayerInfo info{};
    ASSERT_EQ(slDesktopGetNewestPlayer(&info), SL_RESULT_SUCCESS);
    ASSERT_EQ(info.sink, SL_DESKTOP_SINK_SDL);
    std::vector<char> pcm(1024, 3);
    long n = 0;
    // Baseline for the loop below, which waits for 24 further completed buffers and so proves that
    // the callback really ran while counting was on.
    SLuint32 completedBefore = info.completed;
    {
        CountAllocations count;
        // Ends the loop if the device thread never runs, so the test fails instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (info.completed < completedBefore + 24 && std::chrono::steady_clock::now() < deadline) {
            player.Write(pcm.data(), static_cast<int>(pcm.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            slDesktopGetNewestPlayer(&info);
        }
        n = count.stop();
    }
    player.Stop();
    EXPECT_GE(info.completed, completedBefore + 24) << "the device thread did not run";
    EXPECT_EQ(n, 0);
}

}  // namespace
