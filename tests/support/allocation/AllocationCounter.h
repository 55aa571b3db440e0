#pragma once

// Counts heap allocations (operator new, the malloc family and the aligned
// allocators) made by the current thread while a ScopedAllocationCount is
// alive. A test executable that links this file has its global allocation
// functions replaced; in a sanitizer build it counts through the sanitizer's
// allocation hook instead.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
