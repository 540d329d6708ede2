#pragma once

#include <cstddef>

namespace Tolvane::Testing
{
/** Counts heap allocations, frees and mutex locks made on the current thread while an instance is alive.
    The test binary interposes malloc, free and pthread_mutex_lock to feed it. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&)            = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t getNumAllocations() const noexcept;
    std::size_t getNumDeallocations() const noexcept;
    std::size_t getNumLocks() const noexcept;

private:
    std::size_t allocationsAtStart = 0, deallocationsAtStart = 0, locksAtStart = 0;
    bool wasCounting = false;
};
} // namespace Tolvane::Testing
