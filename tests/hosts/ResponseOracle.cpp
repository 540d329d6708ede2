// Prints the probe's gain in dB as the filter's own magnitude function predicts it, so that the hosts'
// measurements are judged by the product's design code without linking it twice into one process.
#include "HostExpectations.h"
#include "dsp/FilterEngine.h"

#include <cmath>
#include <cstdio>

int main()
{
    using namespace Tolvane::HostTesting;

    Tolvane::FilterParams settings;
    settings.hpfEnabled = true;
    settings.hpfFreq    = probeCutoff;
    settings.hpfSlope   = static_cast<Tolvane::FilterSlope> (probeSlopeIndex);

    const auto magnitude = Tolvane::FilterEngine::calculateAnalyticalMagnitude (settings, probeFrequency, sampleRate);
    std::printf ("%.9f\n", 20.0 * std::log10 ((double) magnitude));
    return 0;
}
