/*
 * Runs the response oracle as a child process on the first call and keeps the number it prints for
 * later calls; a failed start, or output that is empty or not numeric, gives NaN.
 */
#include "HostExpectations.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace Tolvane::HostTesting
{
double predictedProbeGainDb()
{
    static const auto gainDb = []
    {
        juce::ChildProcess oracle;
        if (! oracle.start (PELMARA_RESPONSE_ORACLE, juce::ChildProcess::wantStdOut))
            return std::numeric_limits<double>::quiet_NaN();

        const auto output = oracle.readAllProcessOutput().trim();
        return output.containsOnly ("-+.0123456789e") && output.isNotEmpty() ? output.getDoubleValue()
                                                                             : std::numeric_limits<double>::quiet_NaN();
    }();

    return gainDb;
}
} // namespace Tolvane::HostTesting
