/*
 * Plays a sine and records the answer in JACK's process callback, while the calling thread polls
 * atomics for progress. The constructor opens the client and sizes the recording, routeThrough()
 * activates and connects it, and from then on the running flag lets the callback fill the
 * recording. Once waitUntilRecorded() returns true, recordedGainDb() compares the energy of an
 * undisturbed stretch with that of the sine. waitForPort() and routeThrough() need isOpen() to be
 * true.
 */
#include "JackProbe.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace Tolvane::StandaloneTesting
{
namespace
{
jack_client_t* asClient (void* client)
{
    return static_cast<jack_client_t*> (client);
}
jack_port_t* asPort (void* port)
{
    return static_cast<jack_port_t*> (port);
}
void ignoreJackMessage (const char*) {}
} // namespace

JackProbe::JackProbe (float sineFrequency, float sineAmplitude, int secondsToRecord)
    : frequency (sineFrequency),
      amplitude (sineAmplitude)
{
    // The test polls until its server is up: libjack's complaints about the tries before are no news.
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);

    jack_status_t status {};
    // JackNoStartServer keeps libjack from launching a server itself when none answers; the client
    // is then null.
    client = jack_client_open ("pelmara-probe", JackNoStartServer, &status);
    if (client == nullptr)
        return;

    const char* outputNames[] = { "out_1", "out_2" };
    const char* inputNames[]  = { "in_1", "in_2" };
    for (int channel = 0; channel < 2; ++channel)
    {
        sineOutputs[channel]  = jack_port_register (asClient (client), outputNames[channel], JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsOutput, 0);
        recordInputs[channel] = jack_port_register (asClient (client), inputNames[channel], JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsInput, 0);
    }

    // Sized before activation, so the callback never allocates; the size is also where recording
    // stops. 3 s at 48000 Hz make 144000 frames.
    recording.resize ((size_t) (getSampleRate() * secondsToRecord));
    jack_set_process_callback (asClient (client), processCallback, this);
    jack_set_xrun_callback (asClient (client), xrunCallback, this);
}

JackProbe::~JackProbe()
{
    // Closing ends the callbacks before the members they use are destroyed.
    if (client != nullptr)
        jack_client_close (asClient (client));
}

double JackProbe::getSampleRate() const noexcept
{
    return client != nullptr ? (double) jack_get_sample_rate (asClient (client)) : 0.0;
}

bool JackProbe::waitForPort (const std::string& name, int timeoutMs) const
{
    for (int waited = 0; waited < timeoutMs; waited += 50)
    {
        if (jack_port_by_name (asClient (client), name.c_str()) != nullptr)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return false;
}

bool JackProbe::routeThrough (const std::string& targetClient)
{
    // JACK connects only the ports of an active client, so this comes first. The sine plays from
    // here on, but nothing is stored until running is set.
    if (jack_activate (asClient (client)) != 0)
        return false;

    auto connected = true;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto number = std::to_string (channel + 1);
        connected         = connected
                    && jack_connect (asClient (client), jack_port_name (asPort (sineOutputs[channel])),
                                     (targetClient + ":in_" + number).c_str())
                           == 0
                    && jack_connect (asClient (client), (targetClient + ":out_" + number).c_str(),
                                     jack_port_name (asPort (recordInputs[channel])))
                           == 0;
    }

    running = connected;
    return connected;
}

void JackProbe::recordAgain()
{
    // Storing is switched off while the counters go back to 0. Old samples and xrun positions
    // stay, to be overwritten from the start.
    running   = false;
    recorded  = 0;
    xrunCount = 0;
    running   = true;
}

bool JackProbe::waitUntilRecorded (int timeoutMs) const
{
    for (int waited = 0; waited < timeoutMs; waited += 50)
    {
        if (recorded.load() >= recording.size())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return false;
}

double JackProbe::recordedGainDb() const
{
    // The longest stretch of the recording's last two thirds that no xrun touched; the filter rings for a
    // while after the click an xrun makes, and the callback reports the xrun only roughly where it was.
    const auto firstUsable = recording.size() / 3;
    // Margins in frames around each xrun: at 48000 Hz about 43 ms before and 85 ms after.
    const size_t before = 2048, after = 4096;
    size_t bestStart = 0, bestLength = 0, start = firstUsable;

    std::vector<size_t> spoilt;
    for (int i = 0; i < std::min (xrunCount.load(), (int) xrunPositions.size()); ++i)
        spoilt.push_back (xrunPositions[(size_t) i]);
    // A sentinel whose end falls exactly on the recording's end, so the loop also measures the
    // stretch after the last xrun.
    spoilt.push_back (recording.size() + before);
    std::sort (spoilt.begin(), spoilt.end());

    // With 144000 frames and one xrun at 100000, the stretches are 48000 to 97952 and 104096 to
    // 144000; the first wins with 49952 frames.
    for (const auto position : spoilt)
    {
        const auto end = position > before ? position - before : 0;
        if (end > start && end - start > bestLength)
        {
            bestStart  = start;
            bestLength = std::min (end, recording.size()) - start;
        }
        // max keeps an xrun in the skipped first third from pulling the start back.
        start = std::max (start, position + after);
    }

    // A fifth of a second holds 100 periods of the probe tone: enough for a level to a hundredth of a dB.
    if (bestLength < (size_t) (getSampleRate() / 5.0))
        return std::numeric_limits<double>::quiet_NaN();

    double energy = 0.0;
    for (auto i = bestStart; i < bestStart + bestLength; ++i)
        energy += (double) recording[i] * (double) recording[i];

    // A sine's mean square is half its squared amplitude. These are energies, hence 10 and not 20
    // before the logarithm: half the amplitude gives about -6 dB.
    const auto sineEnergy = 0.5 * (double) amplitude * (double) amplitude * (double) bestLength;
    return 10.0 * std::log10 (energy / sineEnergy);
}

int JackProbe::xrunCallback (void* self)
{
    auto& probe = *static_cast<JackProbe*> (self);
    // Xruns before the start or after the recording is full cannot spoil it, so they are not
    // counted.
    if (probe.running && probe.recorded.load() < probe.recording.size())
    {
        const auto index = probe.xrunCount.load();
        if (index < (int) probe.xrunPositions.size())
            probe.xrunPositions[(size_t) index] = probe.recorded.load();
        // Raised after the position is stored, so a reader never counts an entry still to be
        // written.
        ++probe.xrunCount;
    }
    return 0;
}

int JackProbe::processCallback (unsigned int numFrames, void* self)
{
    return static_cast<JackProbe*> (self)->process (numFrames);
}

int JackProbe::process (unsigned int numFrames)
{
    auto* left      = static_cast<float*> (jack_port_get_buffer (asPort (sineOutputs[0]), numFrames));
    auto* right     = static_cast<float*> (jack_port_get_buffer (asPort (sineOutputs[1]), numFrames));
    const auto* in  = static_cast<const float*> (jack_port_get_buffer (asPort (recordInputs[0]), numFrames));
    const auto step = 2.0 * 3.14159265358979323846 * (double) frequency / getSampleRate();

    for (unsigned int i = 0; i < numFrames; ++i)
    {
        left[i] = right[i] = amplitude * (float) std::sin (phase);
        // The phase carries over between blocks, so the sine has no jump at their borders;
        // wrapping it at a full turn keeps its precision.
        phase              = std::fmod (phase + step, 2.0 * 3.14159265358979323846);
    }

    if (running)
    {
        auto position = recorded.load();
        // The last block may fit only in part: with 512-frame blocks, the 282nd adds just 128 of
        // its frames to reach 144000.
        for (unsigned int i = 0; i < numFrames && position < recording.size(); ++i)
            recording[position++] = in[i];

        // Published after the samples are written, so whoever sees the full count can read them
        // all.
        recorded = position;
    }

    return 0;
}
} // namespace Tolvane::StandaloneTesting
