#pragma once

#include <malloc.h>

#include <filesystem>
#include <iterator>

namespace Tolvane::Testing
{
/** The threads this process runs now. */
inline long numThreads()
{
    const std::filesystem::directory_iterator tasks ("/proc/self/task");
    return (long) std::distance (begin (tasks), end (tasks));
}

/** The heap this process holds now, in megabytes (small blocks and mapped ones). */
inline double megabytesInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}
} // namespace Tolvane::Testing
