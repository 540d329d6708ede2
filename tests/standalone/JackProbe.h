#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace Tolvane::StandaloneTesting
{
/** A JACK client that plays a sine into another client's inputs and records what comes back from its
    outputs, to judge what that client did to the signal. */
class JackProbe
{
public:
    /** Connects to the server named by JACK_DEFAULT_SERVER; isOpen() tells whether that worked. */
    JackProbe (float frequency, float amplitude, int secondsToRecord);
    ~JackProbe();

    JackProbe (const JackProbe&)            = delete;
    JackProbe& operator= (const JackProbe&) = delete;

    bool isOpen() const noexcept { return client != nullptr; }
    double getSampleRate() const noexcept;

    /** Waits until a port exists on the server (e.g. "PELMARA:in_1"). */
    bool waitForPort (const std::string& name, int timeoutMs) const;

    /** Routes the sine into the target's inputs and the target's outputs into the recorder, then starts. */
    bool routeThrough (const std::string& targetClient);

    /** Starts the recording over (e.g. after an xrun spoilt it). */
    void recordAgain();

    /** Xruns the server reported while the recording was being made. */
    int getXrunsWhileRecording() const noexcept { return xrunCount.load(); }

    /** Waits until the recording is full; false after the timeout. */
    bool waitUntilRecorded (int timeoutMs) const;

    /** Gain in dB of the recorded signal against the sine, over the longest stretch of the recording's last two
        thirds that no xrun spoilt (a late cycle repeats or drops a block, and the click that makes lets broadband
        energy through any filter); NaN when no stretch of a fifth of a second is clean. */
    double recordedGainDb() const;

private:
    static int processCallback (unsigned int numFrames, void* self);
    static int xrunCallback (void* self);
    int process (unsigned int numFrames);

    void* client = nullptr;
    void* sineOutputs[2] {};
    void* recordInputs[2] {};
    float frequency, amplitude;
    double phase = 0.0;
    std::vector<float> recording;
    std::atomic<size_t> recorded { 0 };
    std::atomic<bool> running { false };
    std::atomic<int> xrunCount { 0 };
    std::array<size_t, 64> xrunPositions {};
};
} // namespace Tolvane::StandaloneTesting
