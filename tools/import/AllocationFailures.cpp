// meshalon-import's own malloc, calloc and realloc: glibc's, but an allocation that glibc
// refuses is told to MemoryBudget first. In the reading child, where the data limit is the
// memory bound, that ends the child with the bound named, whichever library asked (assimp's
// XML reader takes its memory with malloc, the rest through operator new, which calls malloc).
// Linked only into the programs that read models, as an object library. Sanitizer builds keep
// their own allocator, which counts through its hooks instead.

#include "MemoryBudget.h"

#include <cstddef>

#ifndef MESHALON_SANITIZED

extern "C" {

void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept {
    void* block = __libc_malloc(size);
    if (block == nullptr)
        meshimport::MemoryBudget::refused();
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    if (block == nullptr && count != 0 && size != 0)
        meshimport::MemoryBudget::refused();
    return block;
}

void* realloc(void* block, std::size_t size) noexcept {
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0)
        meshimport::MemoryBudget::refused();
    return moved;
}

} // extern "C"

#endif
