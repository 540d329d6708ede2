#pragma once

#include "dsp/SimdTargets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace Tolvane::Testing
{
/** Restricts the vector kernels to one instruction set while it lives. */
class ScopedSimdTarget
{
public:
    explicit ScopedSimdTarget (std::int64_t target) { SimdTargets::force (target); }
    ~ScopedSimdTarget() { SimdTargets::force (0); }

    ScopedSimdTarget (const ScopedSimdTarget&)            = delete;
    ScopedSimdTarget& operator= (const ScopedSimdTarget&) = delete;
};

/** Every instruction set this processor runs, for INSTANTIATE_TEST_SUITE_P. */
inline std::vector<std::int64_t> runnableSimdTargets()
{
    return SimdTargets::getRunnable();
}

/** A test-name-safe name for a target ("AVX3_DL", "EMU128"). */
inline std::string simdTargetTestName (std::int64_t target)
{
    auto name = SimdTargets::getName (target);
    for (auto& c : name)
        if (! std::isalnum ((unsigned char) c))
            c = '_';
    return name;
}

/** A fixture whose parameter is the target the kernels are restricted to during the test. */
class SimdTargetTest : public ::testing::TestWithParam<std::int64_t>
{
protected:
    void SetUp() override
    {
        SimdTargets::force (GetParam());
        ASSERT_EQ (SimdTargets::getActive(), GetParam()) << "the kernels could not be restricted to this target";
    }
    void TearDown() override { SimdTargets::force (0); }
};

struct SimdTargetNamer
{
    std::string operator() (const ::testing::TestParamInfo<std::int64_t>& info) const
    {
        return simdTargetTestName (info.param);
    }
};
} // namespace Tolvane::Testing
