#pragma once

#include <cstddef>

// A buffered byte stream over a descriptor. Writers fill `buffer` in place
// and hand it on with drain_output, so pixels are converted straight into
// the bytes that go to the kernel, in a fixed amount of memory.
struct output_stream {
    static constexpr size_t capacity = 128 * 1024;

    int fd;
    size_t used = 0;
    bool failed = false;
    unsigned char buffer[capacity];

    explicit output_stream(int descriptor) : fd(descriptor) {}
    output_stream(const output_stream&) = delete;
    output_stream& operator=(const output_stream&) = delete;
};

// Writes out the buffered bytes and empties the buffer. After a failed
// write the stream keeps accepting bytes and discards them.
void drain_output(output_stream& out);

// Appends bytes, draining as the buffer fills.
void put_bytes(output_stream& out, const void* bytes, size_t count);

// Drains the buffer; true when every byte ever given reached the descriptor.
bool finish_output(output_stream& out);
