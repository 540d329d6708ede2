// Checks the saturation against tanh at every one of the 2^32 floats: the largest error in ulps (of the float
// spacing at the exact result), and that every vector target gives the scalar form's bits. Prints the figures;
// exits 1 when anything is over one ulp or a target disagrees. A few minutes (the tanh reference runs threaded).
#include "dsp/CascadeKernels.h"
#include "dsp/SimdTargets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

std::uint32_t toBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** Distance from tanh in long double, in units of the float spacing at the exact result. */
double ulpError (float input, float result)
{
    const auto exact = tanhl ((long double) input);
    const auto near  = std::abs ((float) exact);
    if (near == 0.0f)
        return result == 0.0f
                   ? 0.0
                   : (double) (std::abs ((long double) result - exact) / (long double) std::ldexp (1.0, -149));

    const auto spacing = std::min (std::nextafter (near, 2.0f) - near, near - std::nextafter (near, 0.0f));
    return (double) (std::abs ((long double) result - exact) / (long double) spacing);
}

struct Worst
{
    double ulps = 0.0;
    float at    = 0.0f;
};
} // namespace

int main()
{
    const auto numThreads             = (int) std::max (1u, std::thread::hardware_concurrency());
    constexpr std::uint64_t sliceSize = 1u << 16;
    constexpr std::uint64_t numSlices = (1ull << 32) / sliceSize;

    std::vector<Worst> worst ((size_t) numThreads);
    std::atomic<std::uint64_t> nextSlice { 0 }, overOneUlp { 0 }, nanMismatches { 0 };

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
            std::vector<float> inputs (sliceSize);
            for (auto slice = nextSlice++; slice < numSlices; slice = nextSlice++)
            {
                for (std::uint64_t i = 0; i < sliceSize; ++i)
                    inputs[i] = fromBits ((std::uint32_t) (slice * sliceSize + i));

                for (std::uint64_t i = 0; i < sliceSize; ++i)
                {
                    const auto x = inputs[i];
                    const auto y = Tolvane::saturate (x);
                    if (std::isnan (x))
                    {
                        nanMismatches += std::isnan (y) ? 0 : 1;
                        continue;
                    }

                    const auto error = ulpError (x, y);
                    if (error > 1.0)
                        ++overOneUlp;
                    if (error > worst[(size_t) t].ulps)
                        worst[(size_t) t] = { error, x };
                }
            }
        });
    for (auto& thread : threads)
        thread.join();

    const auto overall = *std::max_element (worst.begin(), worst.end(), [] (auto p, auto q) { return p.ulps < q.ulps; });
    std::printf ("scalar form over all 2^32 floats: max %.4f ulp at %.9g (tanh %.9Lg, got %.9g); %llu over one ulp; "
                 "%llu NaNs not kept\n",
                 overall.ulps, (double) overall.at, tanhl ((long double) overall.at),
                 (double) Tolvane::saturate (overall.at), (unsigned long long) overOneUlp.load(),
                 (unsigned long long) nanMismatches.load());

    // Every target against the scalar form, bit for bit (NaNs stay NaNs).
    auto failed = overOneUlp > 0 || nanMismatches > 0;
    std::vector<float> block (sliceSize);
    for (const auto target : Tolvane::SimdTargets::getRunnable())
    {
        Tolvane::SimdTargets::force (target);
        std::uint64_t mismatches = 0;
        for (std::uint64_t slice = 0; slice < numSlices; ++slice)
        {
            for (std::uint64_t i = 0; i < sliceSize; ++i)
                block[i] = fromBits ((std::uint32_t) (slice * sliceSize + i));
            Tolvane::saturateInPlace (block.data(), (int) sliceSize);

            for (std::uint64_t i = 0; i < sliceSize; ++i)
            {
                const auto x        = fromBits ((std::uint32_t) (slice * sliceSize + i));
                const auto expected = Tolvane::saturate (x);
                if (std::isnan (x) ? ! std::isnan (block[i]) : toBits (block[i]) != toBits (expected))
                    ++mismatches;
            }
        }
        std::printf ("%-8s %llu floats differ from the scalar form\n", Tolvane::SimdTargets::getName (target).c_str(),
                     (unsigned long long) mismatches);
        failed = failed || mismatches > 0;
    }
    Tolvane::SimdTargets::force (0);

    return failed ? 1 : 0;
}
