#include "MemoryBudget.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace meshimport {

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> mostHeld{0};
std::atomic<std::uint64_t> bound{0};
MemoryBudget::Exceeded onExceeded = nullptr;

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        const std::int64_t now = held.load(std::memory_order_relaxed) + std::int64_t(size);
        if (now > 0 && std::uint64_t(now) > bound.load(std::memory_order_relaxed))
            onExceeded(std::uint64_t(now), bound.load(std::memory_order_relaxed));
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr && counting.load(std::memory_order_relaxed)) {
        const std::int64_t now =
            held.fetch_add(std::int64_t(malloc_usable_size(block)), std::memory_order_relaxed) +
            std::int64_t(malloc_usable_size(block));
        std::int64_t most = mostHeld.load(std::memory_order_relaxed);
        while (now > most && !mostHeld.compare_exchange_weak(most, now))
            ;
    }
    return block;
}

void release(void* block) {
    if (block == nullptr)
        return;
    // Blocks from before start() are taken off too: the count errs towards allowing more.
    if (counting.load(std::memory_order_relaxed))
        held.fetch_sub(std::int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

} // namespace

void MemoryBudget::start(std::uint64_t limit, Exceeded exceeded) {
    onExceeded = exceeded;
    bound = limit;
    held = 0;
    mostHeld = 0;
    counting = true;
}

void MemoryBudget::raiseTo(std::uint64_t limit) {
    if (limit > bound)
        bound = limit;
}

std::uint64_t MemoryBudget::limit() {
    return bound;
}

std::uint64_t MemoryBudget::peak() {
    return std::uint64_t(mostHeld.load());
}

} // namespace meshimport

// The replaceable allocation functions of the C++ standard; the aligned ones stay the
// library's (assimp does not use them).
void* operator new(std::size_t size) {
    if (void* block = meshimport::allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return meshimport::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return meshimport::allocate(size);
}

void operator delete(void* block) noexcept {
    meshimport::release(block);
}

void operator delete[](void* block) noexcept {
    meshimport::release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    meshimport::release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    meshimport::release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    meshimport::release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    meshimport::release(block);
}
