#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace Tolvane::Fuzzing
{
/** What an input broke, in words; empty when every property held. */
using Failure = juce::String;

/** Restores a host state from the bytes (raw, or as XML text in a valid wrapper when the first byte is odd),
    then checks every parameter is finite and in range and the state round-trips to the same bytes. */
Failure restoreHostState (const std::uint8_t* data, std::size_t size);

/** Loads the bytes into the live tree through the preset manager (same encoding as restoreHostState), checks
    the parameters, and checks that toggling A/B away and back gives the same state. */
Failure restoreSlotState (const std::uint8_t* data, std::size_t size);

/** Parses the bytes as text with one parameter's text-to-value function; the result must be a finite
    normalised value, and its text must parse again. */
Failure parseParameterText (const std::uint8_t* data, std::size_t size);

/** Drives a processor from the bytes: preparation, layout, parameter writes (out of range and non-finite
   too), editor and preset calls, and blocks of hostile samples. Finite input must always give finite output.
 */
Failure processFuzzedAudio (const std::uint8_t* data, std::size_t size);

/** Opens the bytes as an audio file the way a render does and reads it to its end (up to a million frames): the
    length may never exceed what the bytes can hold, whatever their headers claim. */
Failure readAudioFile (const std::uint8_t* data, std::size_t size);

/** Runs a target and, when it fails, prints the failure and aborts so the fuzzer keeps the input. */
int runOrAbort (Failure (*target) (const std::uint8_t*, std::size_t), const std::uint8_t* data, std::size_t size);
} // namespace Tolvane::Fuzzing
