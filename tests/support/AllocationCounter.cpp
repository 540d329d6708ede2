/*
 * Replaces the C allocation functions, the global new and delete operators and pthread_mutex_lock
 * with versions that count calls and then do the real work. The operators go through the replaced
 * C functions, so each request is counted once, in one place. Totals and the on/off flag are per
 * thread; a ScopedAllocationCounter switches the flag on, remembers the totals at its start and
 * reports the difference.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>

// The C library's own entry points. The replacements forward to these because calling malloc from
// inside malloc would recurse without end.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Thread-local, so work on other threads neither shows up in a test's figures nor needs
// synchronising.
thread_local bool counting             = false;
thread_local std::size_t allocations   = 0;
thread_local std::size_t deallocations = 0;
thread_local std::size_t locks         = 0;

// Runs before the memory is requested, so a request that fails is counted as well.
void countAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

// Interposed C allocation functions: JUCE's HeapBlock uses malloc directly, so operator new alone is not enough.
extern "C"
{
void* malloc (size_t size) noexcept
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

// Counts as one allocation and no deallocation, even if the block moves or shrinks.
void* realloc (void* memory, size_t size) noexcept
{
    countAllocation();
    return __libc_realloc (memory, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    countAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

// Freeing null does nothing and isn't counted, which also covers deleting a null pointer.
void free (void* memory) noexcept
{
    if (counting && memory != nullptr)
        ++deallocations;

    __libc_free (memory);
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    using LockFunction         = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the next definition after this one in the library search order; a plain call
    // by name would come straight back here. The static keeps the lookup to the first call.
    static const auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (counting)
        ++locks;

    return realLock (mutex);
}
}

void* operator new (std::size_t size)
{
    // Zero bytes become one because malloc (0) may return null, which would be mistaken here for
    // running out of memory.
    if (auto* memory = malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (auto* memory = memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}
// The nothrow forms pass a null result on to the caller instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void operator delete (void* memory) noexcept
{
    free (memory);
}
void operator delete[] (void* memory) noexcept
{
    free (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    free (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    free (memory);
}
// Aligned blocks come from memalign, whose memory is released by the ordinary free, so the
// alignment isn't needed here.
void operator delete (void* memory, std::align_val_t) noexcept
{
    free (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    free (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    free (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    free (memory);
}

namespace Tolvane::Testing
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : allocationsAtStart (allocations),
      deallocationsAtStart (deallocations),
      locksAtStart (locks),
      wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    // Restores the earlier state rather than switching off, so an outer counter goes on counting
    // after an inner one ends.
    counting = wasCounting;
}

// Totals are never reset: if the thread's total was 7 at construction and is 10 now, the result is
// 3. An outer counter therefore includes what nested ones saw.
std::size_t ScopedAllocationCounter::getNumAllocations() const noexcept
{
    return allocations - allocationsAtStart;
}

std::size_t ScopedAllocationCounter::getNumDeallocations() const noexcept
{
    return deallocations - deallocationsAtStart;
}

std::size_t ScopedAllocationCounter::getNumLocks() const noexcept
{
    return locks - locksAtStart;
}
} // namespace Tolvane::Testing
