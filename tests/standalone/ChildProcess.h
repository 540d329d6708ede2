#pragma once

#include <string>
#include <vector>

namespace Tolvane::StandaloneTesting
{
/** A program started by the test whose id it knows, so that it can be sent signals as a shell or a service
    manager sends them; its standard output and error go to a file. */
class Process
{
public:
    Process() = default;
    ~Process();

    Process (const Process&)            = delete;
    Process& operator= (const Process&) = delete;

    /** Starts the program with its arguments; output and errors go to outputFile (discarded when empty). */
    bool start (const std::vector<std::string>& arguments, const std::string& outputFile = {});

    bool isRunning();

    /** Sends a signal; false when the process has already ended. */
    bool signal (int signalNumber);

    /** Waits for the end; true when it ended within the time. */
    bool waitForExit (int timeoutMs);

    int getProcessId() const noexcept { return pid; }

    /** The exit status after a normal end; -1 while running, 128 + the signal after a signal ended it. */
    int getExitCode() const noexcept { return exitCode; }

    /** Ends the process if it still runs: SIGTERM, and SIGKILL after a grace period. */
    void stop (int graceMs = 5000);

private:
    int pid      = -1;
    int exitCode = -1;
};
} // namespace Tolvane::StandaloneTesting
