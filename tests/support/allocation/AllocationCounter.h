#pragma once

// Counts heap allocations (operator new and malloc family) made by the
// current thread while a ScopedAllocationCount is alive. A test executable
// that links this file has its global allocation functions replaced.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
