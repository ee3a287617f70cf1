// Byte ring buffer between one writer thread and one reader thread. The writer alone moves the
// write position, the reader alone moves the read position; the fill count they share is changed
// atomically, so neither side takes a lock or waits for the other.
#pragma once

#include <atomic>

struct fifo_t {
    char* buffer;           // storage of capacity bytes; fixed after fifo_alloc
    int capacity;           // > 0; fixed after fifo_alloc
    char* read;             // next byte to read; moved by the reader only
    char* write;            // next byte to write; moved by the writer only
    std::atomic<int> fill;  // bytes stored, 0..capacity; atomic add (writer) and subtract (reader)
};

// New empty ring of size bytes; null when size <= 0 or memory runs out.
fifo_t* fifo_alloc(int size);
// Frees storage and record; null is ignored.
void fifo_free(fifo_t* f);
// Writer side: copies min(len, space) bytes, wrapping at the end of the storage. Returns the
// number of bytes accepted (0 for a null ring, a null src or len <= 0).
int fifo_write(fifo_t* f, const char* src, int len);
// Reader side: copies min(len, fill) bytes out. Returns the number of bytes delivered (0 for a
// null ring, a null dst or len <= 0).
int fifo_read(fifo_t* f, char* dst, int len);
// Bytes stored (0 for null).
int fifo_size(const fifo_t* f);
// Bytes free (0 for null).
int fifo_space(const fifo_t* f);
// Empties the ring: both positions back to the start. Only while neither side is active.
void fifo_drain(fifo_t* f);
