// The no-allocation tests prove only what the counter sees: every way a
// library can reach the heap must count, the aligned allocators FFTW uses
// included, in the normal build and under a sanitizer alike.
#include "support/allocation/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

namespace
{
// volatile keeps the compiler from eliding the allocation and its release.
void* volatile sink = nullptr;

struct EntryPoint
{
    const char* name;
    void (*allocateAndRelease)();
};

const EntryPoint entryPoints[] {
    { "malloc",         [] { sink = std::malloc (64); std::free (sink); } },
    { "calloc",         [] { sink = std::calloc (4, 16); std::free (sink); } },
    { "realloc",        [] { sink = std::realloc (nullptr, 64); std::free (sink); } },
    { "memalign",       [] { sink = memalign (64, 8192); std::free (sink); } },
    { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 8192) == 0) sink = p; std::free (sink); } },
    { "aligned_alloc",  [] { sink = aligned_alloc (64, 8192); std::free (sink); } },
    { "valloc",         [] { sink = valloc (100); std::free (sink); } },
    { "new",            [] { sink = new char[64]; delete[] static_cast<char*> (sink); } },
    { "aligned_new",    [] { sink = ::operator new (64, std::align_val_t (128)); ::operator delete (sink, std::align_val_t (128)); } },
};

class AllocationCounter : public ::testing::TestWithParam<EntryPoint> {};

TEST_P (AllocationCounter, CountsEachAllocation)
{
#if defined (__SANITIZE_THREAD__)
    // GCC 12's ThreadSanitizer runs no allocation hook for its aligned
    // allocators, so there the counter cannot see them; the Release and
    // AddressSanitizer builds still prove it does.
    const std::string name = GetParam().name;
    if (name == "memalign" || name == "posix_memalign" || name == "aligned_alloc" || name == "valloc")
        GTEST_SKIP() << name << " is invisible to the counter under ThreadSanitizer";
#endif
    ScopedAllocationCount counter;
    GetParam().allocateAndRelease();
    GetParam().allocateAndRelease();
    EXPECT_EQ (counter.count(), 2);
    EXPECT_NE (sink, nullptr);
}

INSTANTIATE_TEST_SUITE_P (EntryPoints, AllocationCounter, ::testing::ValuesIn (entryPoints),
                          [] (const auto& info) { return std::string (info.param.name); });

}
