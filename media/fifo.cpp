/*
 * Moves bytes through a fixed circular storage from one writing thread to one reading thread. Each
 * side looks at the shared fill count, copies in up to two pieces around the storage's end, moves
 * its own position and changes the count last. A transfer may be partial, so callers must use the
 * returned number.
 */
#include "fifo.h"

#include <algorithm>
#include <cstring>
#include <new>

fifo_t* fifo_alloc(int size) {
    if (size <= 0) return nullptr;
    char* storage = new (std::nothrow) char[size];
    if (!storage) return nullptr;
    fifo_t* f = new (std::nothrow) fifo_t{storage, size, storage, storage, {0}};
    if (!f) delete[] storage;
    return f;
}

void fifo_free(fifo_t* f) {
    if (!f) return;
    delete[] f->buffer;
    delete f;
}

int fifo_write(fifo_t* f, const char* src, int len) {
    if (!f || !src || len <= 0) return 0;
    // Acquire pairs with the reader's release: the bytes it gave back are no longer being read.
    const int space = f->capacity - f->fill.load(std::memory_order_acquire);
    const int n = std::min(len, space);
    if (n <= 0) return 0;
    char* const end = f->buffer + f->capacity;
    // With capacity 10, the write position at 8 and n = 5, first is 2: two bytes go at the end,
    // three at the start, and the position becomes 13 % 10 = 3.
    const int first = std::min<int>(n, static_cast<int>(end - f->write));
    std::memcpy(f->write, src, first);
    std::memcpy(f->buffer, src + first, n - first);
    f->write = f->buffer + (f->write - f->buffer + n) % f->capacity;
    f->fill.fetch_add(n, std::memory_order_release);
    return n;
}

int fifo_read(fifo_t* f, char* dst, int len) {
    if (!f || !dst || len <= 0) return 0;
    // Acquire pairs with the writer's release: the counted bytes are in the storage.
    const int stored = f->fill.load(std::memory_order_acquire);
    const int n = std::min(len, stored);
    if (n <= 0) return 0;
    char* const end = f->buffer + f->capacity;
    const int first = std::min<int>(n, static_cast<int>(end - f->read));
    std::memcpy(dst, f->read, first);
    std::memcpy(dst + first, f->buffer, n - first);
    f->read = f->buffer + (f->read - f->buffer + n) % f->capacity;
    // Lowered only after the copy: earlier, the writer could overwrite bytes still being copied
    // out.
    f->fill.fetch_sub(n, std::memory_order_release);
    return n;
}

int fifo_size(const fifo_t* f) { return f ? f->fill.load(std::memory_order_acquire) : 0; }

int fifo_space(const fifo_t* f) {
    return f ? f->capacity - f->fill.load(std::memory_order_acquire) : 0;
}

void fifo_drain(fifo_t* f) {
    if (!f) return;
    f->read = f->buffer;
    f->write = f->buffer;
    f->fill.store(0, std::memory_order_release);
}
