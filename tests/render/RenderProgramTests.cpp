/*
 * Runs the built program as a child process to check what a call inside the test process cannot
 * show: its real exit status, the effect of signals, a file size limit and several runs at once.
 * Program forks and executes in its constructor, so the child is already running when the
 * constructor returns. A test may then watch or signal it, and must call wait before it reads the
 * logs or looks for output files.
 */
#include "RenderTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace Tolvane::Testing;
namespace Status = Tolvane::Render::ExitStatus;

/** The installed program, started without a display and with its output in files, as a script runs it. */
class Program
{
public:
    /** fileSizeLimit, when not 0, makes every write past that many bytes fail, as on a full disk. */
    Program (const juce::StringArray& arguments, const juce::File& outFile, const juce::File& errFile,
             rlim_t fileSizeLimit = 0)
    {
        // Filled before the fork and left unchanged after it, because argv below points into these
        // strings until execv replaces the process.
        std::vector<std::string> storage { PELMARA_RENDER_PROGRAM };
        for (const auto& argument : arguments)
            storage.push_back (argument.toStdString());

        pid = ::fork();
        if (pid == 0)
        {
            // Opened in the child, so the parent's own output stays where it was. O_TRUNC empties
            // a log used by an earlier run, so a test that reuses the file sees just the latest
            // messages.
            const auto out = ::open (outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const auto err = ::open (errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2 (out, STDOUT_FILENO);
            ::dup2 (err, STDERR_FILENO);
            ::unsetenv ("DISPLAY");

            if (fileSizeLimit > 0)
            {
                // Set between fork and exec: the limit and the ignored signal carry over into the
                // new program, while the test process keeps its own settings.
                const rlimit limit { fileSizeLimit, fileSizeLimit };
                ::setrlimit (RLIMIT_FSIZE, &limit);
                ::signal (SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of ending the process
            }

            std::vector<char*> argv;
            for (auto& argument : storage)
                argv.push_back (argument.data());
            // execv finds the end of the arguments by this null pointer. It returns only on
            // failure, and _exit then ends the child with 127 without running the exit handlers
            // copied from the test process.
            argv.push_back (nullptr);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
    }

    // Call this before wait: once the child has been reaped, its process ID may belong to another
    // process.
    void signal (int number) const { ::kill (pid, number); }

    /** Whether the program has a file open in the folder other than the one named, such as an output that has
        no name yet. */
    bool isWritingIn (const juce::File& folder, const juce::String& inputName) const
    {
        // Each entry in this /proc folder is a link from an open descriptor to its file, so an
        // output shows up even when no directory lists it.
        for (const auto& entry :
             juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/fd"), false))
        {
            const auto target = entry.getFile().getLinkedTarget().getFullPathName();
            // The added slash keeps a sibling out: "/tmp/a-logs/err.txt" starts with "/tmp/a" but
            // not with "/tmp/a/". The slash before the input name likewise makes the whole file
            // name match.
            if (target.startsWith (folder.getFullPathName() + "/") && ! target.endsWith ("/" + inputName))
                return true;
        }
        return false;
    }

    /** The exit status, or 128 + the signal that ended it. */
    int wait() const
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        // SIGKILL is 9, for example, so a killed program gives 137, as a shell would report it.
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

private:
    pid_t pid = -1;
};

TEST (RenderProgram, RunsWithoutADisplayAndWritesWhatTheLibraryWrites)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 24000, 5), 48000.0);
    const auto args = [&] (const juce::String& output)
    {
        return juce::StringArray { "--preset",
                                   "Acid Resonant Cut",
                                   "--set",
                                   "lpf_freq=900 Hz",
                                   "-o",
                                   folder.file (output).getFullPathName(),
                                   folder.file ("in.wav").getFullPathName() };
    };

    // The same arguments go through the tool in this process and through the program, differing
    // only in the output name. Both must succeed before their files can be compared byte for byte.
    ASSERT_EQ (runTool (args ("library.wav")).status, Status::success);
    ASSERT_EQ (Program (args ("program.wav"), folder.file ("out.txt"), folder.file ("err.txt")).wait(), Status::success)
        << folder.file ("err.txt").loadFileAsString();

    juce::MemoryBlock library, program;
    ASSERT_TRUE (folder.file ("library.wav").loadFileAsData (library));
    ASSERT_TRUE (folder.file ("program.wav").loadFileAsData (program));
    EXPECT_TRUE (library == program);
    EXPECT_TRUE (folder.file ("err.txt").loadFileAsString().contains ("[1/1] in.wav -> "));
    EXPECT_TRUE (folder.file ("out.txt").loadFileAsString().isEmpty());
}

TEST (RenderProgram, ReportsErrorsThroughItsExitStatus)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 2000, 5), 48000.0);
    const auto in = folder.file ("in.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        int status;
        const char* message;
    };
    // The second case puts a good input before a missing one: a single failed file is enough to
    // make the whole run end with fileFailed.
    const Case cases[] = {
        { { "--preset", "Nope", "-o", folder.file ("x.wav").getFullPathName(), in }, Status::usage, "unknown preset" },
        { { "-d", folder.file ("out").getFullPathName(), in, folder.file ("missing.wav").getFullPathName() },
          Status::fileFailed,
          "no such file" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Program (c.args, folder.file ("out.txt"), folder.file ("err.txt")).wait(), c.status) << c.message;
        EXPECT_TRUE (folder.file ("err.txt").loadFileAsString().contains (c.message));
    }
}

TEST (RenderProgram, AFullDiskFailsTheFileAndLeavesNoPartialFile)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 48000, 5), 48000.0, FileKind::wav24);
    // The logs lie beside the test folder, not in it, because the test below compares the folder's
    // full list of names. TestFolder does not remove them, so the test does so at its end.
    const auto logs = folder.get().getSiblingFile (folder.get().getFileName() + "-logs");
    logs.createDirectory();

    for (const auto* format : { "wav24", "flac" })
    {
        // The limit has to be smaller than the finished output. As 24-bit stereo, 48000 frames
        // take 48000 * 2 * 3 = 288000 bytes, so writing the WAV file hits 100000 well before its
        // end.
        const auto status = Program ({ "--format", format, "-d", folder.file ("out").getFullPathName(),
                                       folder.file ("in.wav").getFullPathName() },
                                     logs.getChildFile ("out.txt"), logs.getChildFile ("err.txt"), 100000)
                                .wait();
        const auto err = logs.getChildFile ("err.txt").loadFileAsString();

        EXPECT_EQ (status, Status::fileFailed) << format << "\n" << err;
        EXPECT_TRUE (err.contains ("cannot write \"" + folder.file ("out").getFullPathName())) << format << "\n" << err;
        EXPECT_TRUE (err.contains ("the file size limit was reached")) << format << "\n" << err;
        // The output folder itself may stay, but it must be empty. Hidden files count too, so a
        // leftover under a hidden temporary name would also fail the test.
        EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "out" })) << format;
        EXPECT_EQ (folder.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << format;
    }
    logs.deleteRecursively();
}

TEST (RenderProgram, RunsCreatingTheSameOutputFolderAtOnceAllSucceed)
{
    constexpr int numRuns = 8;
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 2000, 5), 48000.0);
    const auto outputs = folder.file ("new/deeper/out");

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // Removing the top folder makes all three levels missing again, so every attempt repeats
        // the race to create them.
        folder.file ("new").deleteRecursively();
        std::vector<std::unique_ptr<Program>> programs;
        for (int i = 0; i < numRuns; ++i)
        {
            const auto logs  = folder.file ("log-" + juce::String (i));
            const auto input = folder.file ("in-" + juce::String (i) + ".wav");
            // Each run gets an input with its own name, so that the runs leave separate outputs to
            // be counted in the shared folder.
            folder.file ("in.wav").copyFileTo (input);
            programs.push_back (
                std::make_unique<Program> (juce::StringArray { "-d", outputs.getFullPathName(), input.getFullPathName() },
                                           logs.withFileExtension ("out"), logs.withFileExtension ("err")));
        }

        // Waiting starts only after all the programs have been launched; waiting inside the first
        // loop would run them one after another and test no race.
        for (int i = 0; i < numRuns; ++i)
            EXPECT_EQ (programs[(size_t) i]->wait(), Status::success)
                << folder.file ("log-" + juce::String (i) + ".err").loadFileAsString();
        EXPECT_EQ (outputs.getNumberOfChildFiles (juce::File::findFiles), numRuns);
    }
}

TEST (RenderProgram, AnInterruptedOrKilledRenderLeavesNoPartialFile)
{
    struct Case
    {
        int signalNumber;
        int status;
        const char* message;
    };
    // SIGINT and SIGTERM can be handled, so the program reports them and exits by itself. SIGKILL
    // cannot be caught and leaves no chance to clean up, so the folder stays tidy only if the
    // unfinished output never had a name in it.
    const Case cases[] = {
        { SIGINT, Status::interrupted, "interrupted; 0 of 1 files rendered" },
        { SIGTERM, Status::interrupted, "interrupted; 0 of 1 files rendered" },
        { SIGKILL, 128 + SIGKILL, "" },
    };

    for (const auto& c : cases)
    {
        TestFolder folder;
        writeAudio (folder.file ("in.wav"), noise (2, 4800, 5), 48000.0);
        const auto logs = folder.get().getSiblingFile (folder.get().getFileName() + "-logs");
        logs.createDirectory();

        // An hour of ringing: far more than any machine renders before the signal arrives.
        const Program program ({ "--tail", "3600", "-o", folder.file ("out.wav").getFullPathName(),
                                 folder.file ("in.wav").getFullPathName() },
                               logs.getChildFile ("out.txt"), logs.getChildFile ("err.txt"));

        auto started = false;
        // Polls for up to 500 * 20 ms = 10 seconds. A signal sent before the output is open would
        // not test an interrupted write.
        for (int i = 0; i < 500 && ! started; ++i)
        {
            started = program.isWritingIn (folder.get(), "in.wav");
            if (! started)
                juce::Thread::sleep (20);
        }
        // An EXPECT lets the test go on to signal and reap the child even if no output was seen;
        // an ASSERT would return here and leave it running.
        EXPECT_TRUE (started);
        juce::Thread::sleep (100); // some audio written
        program.signal (c.signalNumber);

        EXPECT_EQ (program.wait(), c.status) << c.signalNumber;
        EXPECT_EQ (folder.names(), juce::StringArray ("in.wav")) << c.signalNumber;
        EXPECT_TRUE (logs.getChildFile ("err.txt").loadFileAsString().contains (c.message)) << c.signalNumber;
        logs.deleteRecursively();
    }
}
} // namespace
