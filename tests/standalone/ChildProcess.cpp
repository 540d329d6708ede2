/*
 * Starts one child with posix_spawnp and follows it by pid, where -1 means there is nothing to
 * wait for. isRunning() both polls and reaps: signal(), waitForExit() and stop() go through it, so
 * whichever first sees the end stores the exit code.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Tolvane::StandaloneTesting
{
Process::~Process()
{
    stop();
}

bool Process::start (const std::vector<std::string>& arguments, const std::string& outputFile)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto* target = outputFile.empty() ? "/dev/null" : outputFile.c_str();
    posix_spawn_file_actions_addopen (&actions, 1, target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Copying descriptor 1 after it is opened makes both streams share one file offset, so neither
    // overwrites the other.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    exitCode           = -1;
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! spawned)
        pid = -1;

    return spawned;
}

bool Process::isRunning()
{
    if (pid <= 0)
        return false;

    int status        = 0;
    const auto result = waitpid (pid, &status, WNOHANG);
    if (result == 0)
        return true;

    // The status can be collected only once, so it is decoded here: an end by SIGKILL (9) gives
    // 128 + 9 = 137.
    if (result == pid)
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    // A reaped pid may be reused by the system; forgetting it keeps later signals from reaching a
    // stranger.
    pid = -1;
    return false;
}

bool Process::signal (int signalNumber)
{
    return isRunning() && ::kill (pid, signalNumber) == 0;
}

bool Process::waitForExit (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (isRunning())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

void Process::stop (int graceMs)
{
    if (! signal (SIGTERM))
        return;

    // The second wait also reaps the killed child.
    if (! waitForExit (graceMs) && signal (SIGKILL))
        waitForExit (5000);
}
} // namespace Tolvane::StandaloneTesting
