// The allocation functions of the programs that read models, linked only into them as an object
// library. Outside sanitizer builds: glibc's malloc, calloc and realloc, but an allocation that
// glibc refuses is told to MemoryBudget first; in the reading child, where the data limit is
// the memory bound, that ends the child with the bound named, whichever library asked
// (assimp's XML reader takes its memory with malloc, the rest through operator new, which
// calls malloc). Sanitizer builds count every block through the allocator's hooks, which see
// it only once it is made: there operator new asks the bound first, so that a reader reserving
// gigabytes for a header that lies (assimp does, through operator new) is ended before it has
// them, and before the fuzzer's own limit on a single allocation takes it for a finding.

#include "tools/import/ReadingChild.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#ifndef MESHALON_SANITIZED

extern "C" {

void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept {
    void* block = __libc_malloc(size);
    if (block == nullptr)
        meshalon_import::MemoryBudget::refused();
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    if (block == nullptr && count != 0 && size != 0)
        meshalon_import::MemoryBudget::refused();
    return block;
}

void* realloc(void* block, std::size_t size) noexcept {
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0)
        meshalon_import::MemoryBudget::refused();
    return moved;
}

} // extern "C"

#else

namespace {

void* allocate(std::size_t size) noexcept {
    meshalon_import::MemoryBudget::aboutToAllocate(size);
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

// The replaceable allocation functions of the C++ standard; the aligned ones stay the
// library's (assimp does not use them).
void* operator new(std::size_t size) {
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

#endif
