#include "dsp/RealTransform.h"
#include "dsp/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
// The framework's transform (the analyser's) and ours plan under different locks of their own. Instances made
// on several threads at once, as the renderer's parallel jobs or a host's instance threads make them, must not
// plan at the same time: FFTW's planner shares tables that this corrupts (a heap abort within a few hundred).
TEST (FftwPlanning, TransformsMadeOnSeveralThreadsAtOnceLeaveTheHeapWhole)
{
    constexpr int roundsPerThread = 300;

    const auto makeAnalysers = []
    {
        for (int round = 0; round < roundsPerThread; ++round)
            std::make_unique<Tolvane::SpectrumAnalyzer>().reset();
    };

    const auto makeTransforms = []
    {
        for (int round = 0; round < roundsPerThread; ++round)
            Tolvane::RealTransform transform (round % 2 == 0 ? 8192 : 4096);
    };

    std::vector<std::thread> threads;
    for (int pair = 0; pair < 2; ++pair)
    {
        threads.emplace_back (makeAnalysers);
        threads.emplace_back (makeTransforms);
    }

    for (auto& thread : threads)
        thread.join();

    // Run the transform once more: a planner left corrupt fails here, if not before.
    Tolvane::RealTransform transform (1024);
    transform.samples()[0] = 1.0f;
    transform.forward();
    EXPECT_FLOAT_EQ (transform.bins()[1].real(), 1.0f);
}
} // namespace
