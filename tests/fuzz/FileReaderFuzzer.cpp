/*
 * Hands each libFuzzer input to the audio file reading target.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return Tolvane::Fuzzing::runOrAbort (Tolvane::Fuzzing::readAudioFile, data, size);
}
