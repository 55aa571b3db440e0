/*
 * Counts the heap allocations made by the current thread while a ScopedAllocationCount is alive.
 * Each allocation path defined here calls noteAllocation, which adds to a thread-local total only
 * while a thread-local flag is set. Normal builds replace the global new and delete operators and
 * the glibc malloc family, and each forwards to glibc's __libc_ functions. Sanitizer builds
 * register a sanitizer allocation hook instead. Frees are never counted.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// A sanitizer owns the allocation functions itself; replacing them as well
// would hand its free() memory it never gave out. There the counter listens
// to the sanitizer's allocation hook instead, which sees every entry point
// (but for ThreadSanitizer's aligned allocators; see AllocationCounterTest).
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VB_COUNT_THROUGH_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define VB_COUNT_THROUGH_SANITIZER 1
 #endif
#endif

namespace
{
    // Being thread-local, allocations on other threads never reach this count. Nested scopes share
    // one counter: an inner scope resets it, and its destructor stops counting for the outer scope
    // too.
    thread_local bool counting = false;
    thread_local long allocations = 0;

    void noteAllocation() noexcept
    {
        if (counting)
            ++allocations;
    }
}

// The count is reset before counting is switched on, so a new scope starts at zero even after an
// earlier one.
ScopedAllocationCount::ScopedAllocationCount()  { allocations = 0; counting = true; }
ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }
long ScopedAllocationCount::count() const noexcept { return allocations; }

#if VB_COUNT_THROUGH_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocation) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
    // The hook is registered while namespace-scope constants are initialised. It feeds the same
    // counter, and its free callback does nothing.
    void countHookedAllocation (const volatile void*, std::size_t) { noteAllocation(); }
    void ignoreFree (const volatile void*) {}

    // Should the sanitizer refuse the hook, AllocationCounterTest fails.
    [[maybe_unused]] const int hookInstalled = __sanitizer_install_malloc_and_free_hooks (countHookedAllocation, ignoreFree);
}

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
}

namespace
{
    void* allocateOrThrow (std::size_t size)
    {
        noteAllocation();
        // A zero size is requested as one byte, so a zero-size new gets a real block and is not
        // taken as failure and thrown as bad_alloc.
        if (void* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        // Alignments smaller than a pointer are raised to pointer size, so 4 on a 64-bit target
        // becomes 8. Larger alignments pass through unchanged.
        const auto align = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
        if (void* p = __libc_memalign (align, size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

// C allocations made by libraries (FFTW, the C runtime) count too, through
// every glibc entry point, the aligned ones included. Each forwards to
// glibc's own implementation; free() stays glibc's.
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

extern "C" void* reallocarray (void* p, std::size_t count, std::size_t size)
{
    noteAllocation();
    std::size_t bytes = 0;
    // If count times size wraps around, for example 2^62 × 8 on a 64-bit target, the call fails
    // with ENOMEM and leaves p untouched rather than reallocating to the wrapped size. The
    // allocation is counted either way.
    if (__builtin_mul_overflow (count, size, &bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (p, bytes);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // An alignment of 24 fails the power-of-two test, and 4 fails the pointer-multiple test on a
    // 64-bit target. On failure result is left unwritten, but the call has already been counted.
    const bool powerOfTwo = alignment != 0 && (alignment & (alignment - 1)) == 0;
    if (! powerOfTwo || alignment % sizeof (void*) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* valloc (std::size_t size)
{
    noteAllocation();
    return __libc_valloc (size);
}

extern "C" void* pvalloc (std::size_t size)
{
    noteAllocation();
    return __libc_pvalloc (size);
}

void* operator new (std::size_t size)                                  { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment)      { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment)    { return allocateAlignedOrThrow (size, alignment); }
// Every delete overload ignores its size and alignment and calls free, because each new above
// obtains its memory from __libc_malloc or __libc_memalign.
void operator delete (void* p) noexcept                                { std::free (p); }
void operator delete[] (void* p) noexcept                              { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                 { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept            { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif
