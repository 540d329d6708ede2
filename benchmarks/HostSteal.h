#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace Tolvane::Benchmarks
{
/** The share of this machine's processor time the host took for others while the benchmark ran (the steal
    column of /proc/stat). A busy host also slows whatever does run, through shared caches and cores, so
    timings are comparable only between runs with about the same steal. Zero where the system does not say. */
class HostSteal
{
public:
    HostSteal() : start (read()) {}

    /** The share since construction, in percent. */
    double percentSoFar() const
    {
        const auto now   = read();
        const auto total = now.total - start.total;
        return total > 0 ? 100.0 * (double) (now.steal - start.steal) / (double) total : 0.0;
    }

private:
    struct Ticks
    {
        unsigned long long steal = 0, total = 0;
    };

    static Ticks read()
    {
        std::ifstream stat ("/proc/stat");
        std::string line;
        Ticks ticks;

        if (! std::getline (stat, line) || line.rfind ("cpu ", 0) != 0)
            return ticks;

        std::istringstream fields (line.substr (4));
        unsigned long long value = 0;

        for (int column = 0; fields >> value; ++column)
        {
            ticks.total += value;

            if (column == 7)
                ticks.steal = value;
        }

        return ticks;
    }

    const Ticks start;
};
} // namespace Tolvane::Benchmarks
