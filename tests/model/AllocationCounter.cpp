/*
 * Counts heap allocations across the whole process while a ScopedAllocationCount is alive.
 * Constructing one zeroes the shared counter and switches counting on, destroying it switches
 * counting off, and count() reads the counter at any time. Each interposed C allocation entry
 * calls noteAllocation and then forwards to glibc's internal allocator. The replaced operator new
 * forms go through malloc or posix_memalign, so each C++ allocation is counted once. Two counters
 * alive at once share both atomics, so the first one destroyed stops counting for both.
 */
#include "model/AllocationCounter.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
// Read with relaxed ordering because it only gates the counter and orders no other data.
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

// Must not throw or allocate, because every malloc call runs it before the real allocation.
void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

ScopedAllocationCount::ScopedAllocationCount()
{
    // The counter is zeroed before counting is switched on, so the new scope starts from exactly
    // zero.
    allocations = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }

long ScopedAllocationCount::count() const { return allocations.load(); }

// glibc's allocator under its internal names; the definitions below take the
// public names for the whole process and forward to it.
extern "C"
{
// The wrappers call these internal names rather than the public ones, which they replace
// themselves, so they do not recurse.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Every call counts as one allocation, whatever the pointer and size.
void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

// Failure is reported as ENOMEM through the return value, and *result is then left untouched.
int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}

// operator new goes through the counted malloc above.
void* operator new (std::size_t size)
{
    // A zero-size request becomes one byte, so a null from malloc(0) is not mistaken for failure
    // and turned into bad_alloc.
    if (void* pointer = std::malloc (size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
// The nothrow forms return null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    void* pointer = nullptr;
    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requests
    // are raised: align_val_t(4) on a 64-bit build becomes 8.
    if (posix_memalign (&pointer, std::max (sizeof (void*), static_cast<std::size_t> (alignment)), size == 0 ? 1 : size) == 0)
        return pointer;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

// Every form, sized or aligned, ends in free, because each one releases memory that came from the
// allocators above.
void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
