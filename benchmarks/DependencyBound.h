#pragma once

#include <chrono>
#include <cstdio>

namespace Tolvane::Benchmarks
{
/** The floor no cascade can beat on this machine, whatever its vector width: every stage of a stereo frame
    can run side by side, but one stage's recursion is a chain the next sample waits for, z1 -> y = b0 x + z1
    (add) -> a1 y (multiply) -> b1 x - a1 y (add) -> + z2 (add) -> z1. So one frame costs at least three add
    latencies and one multiply latency, measured here on dependent chains of double operations. */
struct DependencyBound
{
    double addNanoseconds = 0.0, multiplyNanoseconds = 0.0;

    double nanosecondsPerFrame() const noexcept { return 3.0 * addNanoseconds + multiplyNanoseconds; }

    static DependencyBound measure()
    {
        DependencyBound bound;
        bound.addNanoseconds      = chainNanoseconds (false);
        bound.multiplyNanoseconds = chainNanoseconds (true);
        return bound;
    }

    void print() const
    {
        std::printf ("Dependency bound of the cascade: %.2f ns per stereo frame (3 adds of %.3f ns + 1 multiply of "
                     "%.3f ns on the loop-carried path, measured)\n",
                     nanosecondsPerFrame(), addNanoseconds, multiplyNanoseconds);
    }

private:
    static double chainNanoseconds (bool multiply)
    {
        constexpr long length = 20000000;
        volatile double seed  = 1.0;
        volatile double step  = multiply ? 1.00000001 : 1.0e-9;
        auto best             = 1.0e9;

        for (int round = 0; round < 5; ++round)
        {
            double x         = seed;
            const double s   = step;
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < length; ++i)
                x = multiply ? x * s : x + s;
            const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
            seed                                                   = x;
            best = elapsed.count() / (double) length < best ? elapsed.count() / (double) length : best;
        }

        return best;
    }
};
} // namespace Tolvane::Benchmarks
