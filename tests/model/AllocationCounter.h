#pragma once

// Counts heap allocations made while a ScopedAllocationCount is alive, on any
// thread: global operator new is replaced in this test executable, and malloc,
// calloc, realloc and the aligned variants are interposed, which also catches
// Eigen's own allocations (those bypass operator new).
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    long count() const;
};
