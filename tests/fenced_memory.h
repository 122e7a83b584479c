#pragma once

#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>

// Readable memory of at least `usable` bytes, whole pages, with an
// inaccessible page on each side: a read past either end faults.
struct fenced_memory {
    unsigned char* mapping = nullptr;
    size_t page = 0;
    size_t length = 0;
    unsigned char* begin = nullptr;
    unsigned char* end = nullptr;

    explicit fenced_memory(size_t usable)
    {
        page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t inner = (usable + page - 1) / page * page;
        length = inner + 2 * page;
        void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return;
        mapping = static_cast<unsigned char*>(m);
        mprotect(mapping, page, PROT_NONE);
        mprotect(mapping + page + inner, page, PROT_NONE);
        begin = mapping + page;
        end = begin + inner;
    }
    ~fenced_memory()
    {
        if (mapping != nullptr)
            munmap(mapping, length);
    }
    fenced_memory(const fenced_memory&) = delete;
    fenced_memory& operator=(const fenced_memory&) = delete;
};
