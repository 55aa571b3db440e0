#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
}

namespace
{
    thread_local bool counting = false;
    thread_local long allocations = 0;

    void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }

    void* allocateOrThrow (std::size_t size)
    {
        noteAllocation();
        if (void* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        void* p = nullptr;
        const auto align = std::max (sizeof (void*), (std::size_t) alignment);
        if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
            return p;
        throw std::bad_alloc();
    }
}

ScopedAllocationCount::ScopedAllocationCount()  { allocations = 0; counting = true; }
ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }
long ScopedAllocationCount::count() const noexcept { return allocations; }

// C allocations made by libraries (FFTW, the C runtime) count too. These
// forward to glibc's own entry points.
extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* operator new (std::size_t size)                                  { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment)      { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment)    { return allocateAlignedOrThrow (size, alignment); }
void operator delete (void* p) noexcept                                { std::free (p); }
void operator delete[] (void* p) noexcept                              { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                 { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept            { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
