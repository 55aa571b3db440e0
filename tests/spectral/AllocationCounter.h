#pragma once

// Counts heap allocations (operator new and malloc family) made by the
// current thread while a ScopedAllocationCount is alive. This executable
// replaces the global allocation functions once, in AllocationCounter.cpp.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
