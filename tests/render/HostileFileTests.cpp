/*
 * Builds damaged, misleading or unusual audio and state files in memory, writes them to a test
 * folder and runs the render tool on them through runTool. The helpers at the top assemble
 * containers chunk by chunk, with header claims that can differ from the contents. The tests then
 * check three things together: the exit status, a fragment of the error text, and the names left
 * in the folder. Further tests put FIFOs, devices, sockets and directories where a file is
 * expected, and cover batches and leftover partial files. It needs a POSIX system for these.
 */
#include "RenderTestSupport.h"

#include "../fuzz/FuzzTargets.h"

#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

// Files that users download, receive or damage: each is made here, byte by byte, and rendered with
// pelmara-render's own entry point.
namespace
{
using namespace Tolvane::Testing;
namespace Status = Tolvane::Render::ExitStatus;

//==============================================================================
struct Chunk
{
    // Must hold at least four characters, because riff writes four bytes from it without looking
    // at its length. That is why "cue " carries its trailing space.
    std::string id;
    // Goes into the chunk header as it is, whatever the size of the body. The gap between the two
    // is what many of the cases test.
    juce::uint32 claimedSize;
    juce::MemoryBlock body;
};

// Appends the first byte in memory of each int, which is its low byte on a little-endian machine.
// Values are meant to lie between 0 and 255.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto value : values)
        block.append (&value, 1);
    return block;
}

/** A RIFF-style file: the container's ID, a size, the form ("WAVE"), then the chunks as given. */
juce::MemoryBlock riff (const char* containerId, const std::vector<Chunk>& chunks)
{
    juce::MemoryOutputStream out;
    out.write (containerId, 4);
    // Holds the place of the container size, which is known once the chunks are written and is
    // patched in below.
    out.writeInt (0);
    out.write ("WAVE", 4);
    for (const auto& chunk : chunks)
    {
        out.write (chunk.id.data(), 4);
        out.writeInt ((int) chunk.claimedSize);
        out.write (chunk.body.getData(), chunk.body.getSize());
        // RIFF chunks start on even offsets, so an odd body gets a padding byte that its claimed
        // size does not count.
        if (chunk.body.getSize() % 2 != 0)
            out.writeByte (0);
    }

    auto block      = out.getMemoryBlock();
    // A 64-bit container sets its 32-bit size field to all ones and keeps the real size in its
    // ds64 chunk. For a plain RIFF file the field is the block's size less 8: a 24-byte format
    // chunk and 100 stereo frames make 12 + 24 + 408 = 444 bytes, so it holds 436.
    const auto rf64 = std::string (containerId) != "RIFF";
    const auto size = rf64 ? 0xffffffffu : (juce::uint32) block.getSize() - 8;
    std::memcpy (static_cast<char*> (block.getData()) + 4, &size, 4);
    return block;
}

Chunk format (int tag, int channels, juce::uint32 rate, int bits)
{
    // Writes the fields in the order of a WAV format chunk. For 48 kHz 16-bit stereo the frame
    // takes 2 * 16 / 8 = 4 bytes and the byte rate is 192000. Impossible values pass through
    // unchecked, so zero channels give a frame size of 0, and the unsigned product wraps for a 4
    // GHz rate.
    juce::MemoryOutputStream out;
    const auto blockAlign = channels * bits / 8;
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    return { "fmt ", 16, out.getMemoryBlock() };
}

/** Quiet 16-bit stereo noise: a header claiming more than this makes a truncated file. */
Chunk data (int numFrames, juce::uint32 claimedSize = 0)
{
    // The fixed seed gives the same bytes on each run, with samples from -1000 to 999.
    juce::Random random (3);
    juce::MemoryOutputStream out;
    for (int i = 0; i < numFrames * 2; ++i)
        out.writeShort ((short) (random.nextInt (2000) - 1000));
    // A claimed size of 0 stands for the true one, 4 bytes per frame, so this helper cannot make a
    // chunk that claims to be empty.
    return { "data", claimedSize != 0 ? claimedSize : (juce::uint32) numFrames * 4, out.getMemoryBlock() };
}

// The fields are the container size, the data size, the sample count and the length of an empty
// table: 8 + 8 + 8 + 4 = 28 bytes. The data size is the one that varies; the other fields stay 0.
Chunk ds64 (juce::uint64 dataSize)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.writeInt64 ((juce::int64) dataSize);
    out.writeInt64 (0);
    out.writeInt (0);
    return { "ds64", 28, out.getMemoryBlock() };
}

juce::MemoryBlock wave64()
{
    auto block = bytes ({ 'r', 'i', 'f', 'f', 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0, 0 });
    // The 16 leading bytes are followed by the first 4000 bytes of an ordinary WAV file, which is
    // 16044 bytes long in full. A reader that searched ahead for a RIFF header would find one, so
    // the file has to be recognised by its start.
    block.append (riff ("RIFF", { format (1, 2, 48000, 16), data (4000) }).getData(), 4000);
    return block;
}

juce::MemoryBlock randomBytes (size_t size)
{
    // Seeded, so the random files are the same on each run and a failure can be repeated.
    juce::Random random (9);
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
    return block;
}

/** A stereo 16-bit AIFF without frames whose 80-bit sample rate has the given exponent (16383 + 15 for 48 kHz). */
juce::MemoryBlock aiffWithRateExponent (int exponent)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // The size covers the form type (4 bytes), the COMM chunk (8 + 18) and the SSND chunk (8 + 8),
    // 46 bytes in all.
    out.writeIntBigEndian (4 + 26 + 16);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (2);
    out.writeIntBigEndian (0);
    out.writeShortBigEndian (16);
    // The rate is an 80-bit float: a 16-bit exponent with a bias of 16383, then a 64-bit mantissa
    // with its leading one written out. The mantissa here is 48000 shifted to the top, so an
    // exponent of 16383 + 15 gives 48000 Hz. An exponent of 0x7fff has all its bits set and stands
    // for no finite number.
    out.writeShortBigEndian ((short) exponent);
    out.writeInt64BigEndian ((juce::int64) 0xbb80000000000000ull);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8);
    // The sound chunk holds just its offset and block size, both zero, and no samples.
    out.writeInt64 (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock block;
    for (const auto& part : parts)
        block.append (part.getData(), part.getSize());
    return block;
}

/** MPEG-1 Layer III frames of silence at 128 kbps and 44.1 kHz (all side information zero); the mode byte is the
    header's last: 0x00 stereo, 0x50 joint stereo with intensity stereo. */
juce::MemoryBlock mp3Frames (int count, int modeByte = 0x00)
{
    juce::MemoryBlock block;
    // A frame at this bit rate takes 144 * 128000 / 44100 bytes, 417 when rounded down: the 4-byte
    // header and 413 zeros. Each frame decodes to 1152 samples, which is where the frame counts in
    // the cases below come from.
    for (int i = 0; i < count; ++i)
        block.append (joined ({ bytes ({ 0xff, 0xfb, 0x90, modeByte }), juce::MemoryBlock (413, true) }).getData(), 417);
    return block;
}

/** The smallest file found to make the framework's MP3 decoder write past its spectrum: one MPEG-2 Layer III
    frame in joint stereo with intensity stereo. */
juce::MemoryBlock intensityStereoFrame()
{
    return bytes ({ 0xff, 0xf3, 0x16, 0x50, 0x00, 0x16, 0x66, 0x67, 0x6c, 0x32, 0x66, 0x00, 0x6c,
                    0x32, 0x00, 0x16, 0x16, 0x00, 0x01, 0x00, 0x16, 0x16, 0x00, 0x01, 0x00 });
}

/** One frame that the decoder takes for a VBR tag ("Info" after the side information) and nothing else. */
juce::MemoryBlock vbrTagOnly()
{
    auto frame = mp3Frames (1);
    // 36 is the 4-byte header plus the 32 bytes of side information in an MPEG-1 stereo frame.
    // Decoders look for the tag at exactly this place.
    std::memcpy (static_cast<char*> (frame.getData()) + 36, "Info", 4);
    return frame;
}

/** Ten silent frames between an ID3v2 tag and an ID3v1 tag, as players write them. */
juce::MemoryBlock taggedMp3()
{
    // An ID3v1 tag is the last 128 bytes of a file and starts with "TAG". The ID3v2 header in
    // front has 10 bytes, and its final one gives the 100 bytes of tag body that follow. Sizes
    // there use 7 bits per byte, so 100 fits in one.
    auto id3v1 = juce::MemoryBlock (128, true);
    std::memcpy (id3v1.getData(), "TAG", 3);
    return joined (
        { bytes ({ 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 100 }), juce::MemoryBlock (100, true), mp3Frames (10), id3v1 });
}

/** A real file of the kind, 48000 frames of noise, cut to a fraction of its bytes. */
juce::MemoryBlock truncated (const TestFolder& folder, FileKind kind, double fraction)
{
    // The complete file is written to the caller's folder under a scratch name and deleted again,
    // because the tests compare the folder's names afterwards.
    const auto whole = folder.file ("whole");
    writeAudio (whole, noise (2, 48000, 4), 48000.0, kind);
    juce::MemoryBlock block;
    whole.loadFileAsData (block);
    whole.deleteFile();
    // Shrinking the block keeps its beginning, so the header survives and still claims the 48000
    // frames of the complete file.
    block.setSize ((size_t) ((double) block.getSize() * fraction));
    return block;
}

// Copies the text without its terminating zero, as a text file would hold it.
juce::MemoryBlock stateText (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Each level adds 7 bytes and the outer element 25. 5000 levels make 35025 bytes, which is under
// the 64 KB limit and must be refused for its structure, while 50000 levels make 350025 and are
// refused for their size.
juce::String nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return "<Parameters>" + juce::String (text) + "</Parameters>";
}

int framesIn (const juce::File& file)
{
    return readAudio (file).samples.getNumSamples();
}

//==============================================================================
struct InputCase
{
    const char* name;
    const char* fileName;
    // Gets the folder because truncated needs room for its scratch file. The makers that build
    // their bytes in memory ignore it.
    std::function<juce::MemoryBlock (const TestFolder&)> make;
    int status;
    // Looked for in the error output of successful runs too, where it is a warning about a short
    // file or the closing summary.
    const char* message;
    int frames; // of the output; 0: no output is left
};

TEST (HostileFiles, RenderWhatIsThereOrAreRefusedWithTheirReason)
{
    // An audio chunk that ends early is rendered as far as it goes, but another oversized chunk or
    // an RF64 size beyond the file is a refusal. A claim of 0xffffffff bytes at 4 bytes per frame
    // gives the 1073741823 frames in the first message. Cutting the 24-bit WAV in half leaves
    // 23991 frames rather than 24000, because the header lies wholly in the half that is kept; the
    // AIFF falls short of 12000 for the same reason.
    const InputCase cases[] = {
        { "data chunk claiming 4 GB", "claim.wav",
          [] (const TestFolder&) { return riff ("RIFF", { format (1, 2, 48000, 16), data (100, 0xffffffff) }); },
          Status::success, "ends after 100 of the 1073741823 sample frames its header claims", 100 },
        { "data chunk claiming a little more", "short.wav",
          [] (const TestFolder&) { return riff ("RIFF", { format (1, 2, 48000, 16), data (3000, 4000 * 4) }); },
          Status::success, "ends after 3000 of the 4000 sample frames", 3000 },
        { "truncated 24-bit WAV", "cut.wav", [] (const TestFolder& f) { return truncated (f, FileKind::wav24, 0.5); },
          Status::success, "of the 48000 sample frames its header claims", 23991 },
        { "truncated AIFF", "cut.aiff", [] (const TestFolder& f) { return truncated (f, FileKind::aiff, 0.25); },
          Status::success, "of the 48000 sample frames its header claims", 11993 },
        { "RF64 claiming 1 TB", "huge.wav",
          [] (const TestFolder&) { return riff ("RF64", { ds64 (1ull << 40), format (1, 2, 48000, 16), data (100, 0xffffffff) }); },
          Status::fileFailed, "its RF64 header claims 1099511627776 bytes of audio, but the file holds 400", 0 },
        { "Wave64", "sony.w64", [] (const TestFolder&) { return wave64(); }, Status::fileFailed,
          "it is a Sony Wave64 file", 0 },
        { "Wave64 named as WAV", "sony.wav", [] (const TestFolder&) { return wave64(); }, Status::fileFailed,
          "it is a Sony Wave64 file", 0 },
        { "sample rate 0", "rate0.wav",
          [] (const TestFolder&) { return riff ("RIFF", { format (1, 2, 0, 16), data (1000) }); }, Status::fileFailed,
          "sample rate of 0 Hz is impossible", 0 },
        { "sample rate 4 GHz", "rate4g.wav",
          [] (const TestFolder&) { return riff ("RIFF", { format (1, 2, 4000000000u, 16), data (1000) }); },
          Status::fileFailed, "sample rate of 4000000000 Hz is impossible", 0 },
        { "no channels", "mute.wav",
          [] (const TestFolder&) { return riff ("RIFF", { format (1, 0, 48000, 16), data (1000) }); },
          Status::fileFailed, "no channels", 0 },
        { "oversized LIST chunk", "list.wav",
          [] (const TestFolder&)
          { return riff ("RIFF", { format (1, 2, 48000, 16), { "LIST", 0x7fffff00, bytes ({ 'I', 'N', 'F', 'O' }) }, data (1000) }); },
          Status::fileFailed, "its \"LIST\" chunk claims 2147483392 bytes, more than the file holds", 0 },
        { "oversized chunk after the audio", "cue.wav",
          [] (const TestFolder&)
          { return riff ("RIFF", { format (1, 2, 48000, 16), data (1000), { "cue ", 0x7fffff00, bytes ({ 0, 0, 0, 0 }) } }); },
          Status::fileFailed, "its \"cue \" chunk claims 2147483392 bytes, more than the file holds", 0 },
        { "no data chunk", "empty.wav", [] (const TestFolder&) { return riff ("RIFF", { format (1, 2, 48000, 16) }); },
          Status::fileFailed, "no audio data chunk", 0 },
        { "compressed WAV encoding", "adpcm.wav",
          [] (const TestFolder&) { return riff ("RIFF", { format (2, 2, 48000, 16), data (1000) }); },
          Status::fileFailed, "neither PCM nor float", 0 },
        { "random bytes named MP3", "noise.mp3", [] (const TestFolder&) { return randomBytes (20000); },
          Status::fileFailed, "not an audio file PELMARA can read", 0 },
        { "random bytes named FLAC", "noise.flac", [] (const TestFolder&) { return randomBytes (20000); },
          Status::fileFailed, "not an audio file PELMARA can read", 0 },
        { "AIFF with an infinite sample rate", "infinite.aiff", [] (const TestFolder&) { return aiffWithRateExponent (0x7fff); },
          Status::fileFailed, "its header's sample rate of inf Hz is impossible", 0 },
        { "MP3 with intensity stereo", "intensity.mp3", [] (const TestFolder&) { return intensityStereoFrame(); },
          Status::fileFailed, "its MP3 frames use intensity stereo, which PELMARA does not decode", 0 },
        { "MP3 with intensity stereo past junk", "later.mp3",
          [] (const TestFolder&) { return joined ({ mp3Frames (4), juce::MemoryBlock (300, true), mp3Frames (3, 0x50) }); },
          Status::fileFailed, "intensity stereo", 0 },
        { "MP3 between tags", "tagged.mp3", [] (const TestFolder&) { return taggedMp3(); }, Status::success,
          "1 file rendered", 11520 },
        { "MP3 whose last frame after junk ends at its ID3v1 tag", "gap.mp3",
          [] (const TestFolder&)
          {
              // The last frame stands alone after 300 zero bytes and has a tag behind it instead
              // of another frame header, so a check for a following frame would drop it. Counting
              // it gives 5 * 1152 = 5760 samples; without it there would be 4608.
              auto id3v1 = juce::MemoryBlock (128, true);
              std::memcpy (id3v1.getData(), "TAG", 3);
              return joined ({ mp3Frames (4), juce::MemoryBlock (300, true), mp3Frames (1), id3v1 });
          },
          Status::success, "1 file rendered", 5760 },
        { "WAV named MP3", "real.mp3",
          [] (const TestFolder&) { return riff ("RIFF", { format (1, 2, 48000, 16), data (1234) }); },
          Status::success, "1 file rendered", 1234 },
    };

    for (const auto& c : cases)
    {
        TestFolder folder;
        const auto input    = folder.file (c.fileName);
        // Made before the input is written, so that the scratch file of truncated is gone by the
        // time the tool runs.
        const auto contents = c.make (folder);
        ASSERT_TRUE (input.replaceWithData (contents.getData(), contents.getSize())) << c.name;

        const auto run = runTool (
            { "--format", "wav32f", "-o", folder.file ("out.wav").getFullPathName(), input.getFullPathName() });
        EXPECT_EQ (run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << c.name << "\n" << run.err;

        // A refused file must leave the input alone in the folder, with neither an output nor a
        // partial file beside it.
        const auto expected = c.frames > 0 ? juce::StringArray ({ c.fileName, "out.wav" })
                                           : juce::StringArray (c.fileName);
        // The input's name can sort before or after "out.wav", as "claim.wav" and "rate0.wav" do,
        // so the expected names are sorted to compare in a fixed order.
        auto sorted         = expected;
        sorted.sort (false);
        EXPECT_EQ (folder.names(), sorted) << c.name;
        if (c.frames > 0)
        {
            EXPECT_EQ (framesIn (folder.file ("out.wav")), c.frames) << c.name;
        }
    }
}

TEST (HostileFiles, ATruncatedFlacRendersItsWholeFramesWithoutPadding)
{
    TestFolder folder;
    const auto cut = truncated (folder, FileKind::flac, 0.5);
    folder.file ("cut.flac").replaceWithData (cut.getData(), cut.getSize());
    // With bypass on, the output is the decoded noise itself. The level at the end then tells
    // about the decoder, not about a filter.
    const auto bypass = folder.file ("bypass.state");
    bypass.replaceWithText (R"(<Parameters><PARAM id="bypass" value="1"/></Parameters>)");

    const auto run = runTool ({ "--state", bypass.getFullPathName(), "--format", "wav32f", "-o",
                                folder.file ("out.wav").getFullPathName(), folder.file ("cut.flac").getFullPathName() });
    ASSERT_EQ (run.status, Status::success) << run.err;
    EXPECT_NE (run.err.find ("of the 48000 sample frames its header claims"), std::string::npos) << run.err;

    // Noise to its last frame: padding would end it in silence.
    const auto rendered = readAudio (folder.file ("out.wav")).samples;
    // Half the bytes of noise hold roughly half the frames, but FLAC frames vary in size, so the
    // test allows a range instead of an exact count. Padding to the claimed 48000 frames would
    // break the upper bound.
    EXPECT_GT (rendered.getNumSamples(), 16000);
    EXPECT_LT (rendered.getNumSamples(), 30000);
    // Measures the peak of the first channel's last 64 samples.
    EXPECT_GT (rendered.getMagnitude (0, rendered.getNumSamples() - 64, 64), 0.01f);
}

TEST (HostileFiles, KeepTheFileReaderFuzzTargetsProperties)
{
    TestFolder folder;
    // Mixes files that the tool renders with files that it refuses, because the fuzz target's
    // properties have to hold for both. The mono float file reuses the 16-bit noise as raw bits,
    // so its samples can be extreme: an upper half of -1000 makes a value near -3.2e36.
    const juce::MemoryBlock inputs[] = {
        riff ("RIFF", { format (1, 2, 48000, 16), data (100, 0xffffffff) }),
        riff ("RF64", { ds64 (1ull << 40), format (1, 2, 48000, 16), data (100, 0xffffffff) }),
        riff ("RIFF", { format (3, 1, 48000, 32), data (10) }),
        truncated (folder, FileKind::flac, 0.3),
        truncated (folder, FileKind::ogg, 0.5),
        truncated (folder, FileKind::aiff, 0.7),
        wave64(),
        randomBytes (5000),
        intensityStereoFrame(),
        taggedMp3(),
        vbrTagOnly(),
    };

    // The target answers with a text, and an empty one counts as a pass. Whether the file could be
    // read is not checked here.
    for (const auto& input : inputs)
        EXPECT_EQ (Tolvane::Fuzzing::readAudioFile (static_cast<const std::uint8_t*> (input.getData()), input.getSize()),
                   juce::String());
}

//==============================================================================
/** Makes something that is not a regular file at a path; false where the system does not allow it. */
bool makeSpecial (const juce::String& kind, const juce::File& file)
{
    const auto path = file.getFullPathName().toRawUTF8();
    if (kind == "FIFO")
        return ::mkfifo (path, 0644) == 0;
    if (kind == "character device")
        return ::mknod (path, S_IFCHR | 0644, makedev (1, 3)) == 0; // what /dev/null is
    if (kind == "directory")
        return file.createDirectory().wasOk();

    // Any kind not handled above ends up here and becomes a socket.
    const auto socket = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The structure starts out zeroed and its last byte is left alone, so the path stays
    // terminated.
    std::strncpy (address.sun_path, path, sizeof (address.sun_path) - 1);
    // Binding creates the entry in the file system. It stays there after the descriptor is closed,
    // which is what the test needs.
    const auto bound = ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (socket);
    return bound;
}

TEST (HostileFiles, OnlyRegularFilesAreReadOrReplaced)
{
    // Runs with and without --force, and the expected message is the same: the type of the entry
    // is reported ahead of its existence, and --force does not override it.
    for (const juce::String kind : { "FIFO", "character device", "socket", "directory" })
        for (const auto force : { false, true })
        {
            TestFolder folder;
            writeAudio (folder.file ("in.wav"), noise (2, 2000, 1), 48000.0);
            if (! makeSpecial (kind, folder.file ("special.wav")))
                continue; // a character device needs privileges

            // The keyword struct is required, because a function named stat hides the type. The
            // braces zero the structure.
            struct stat before
            {
            };
            ::stat (folder.file ("special.wav").getFullPathName().toRawUTF8(), &before);

            juce::StringArray asOutput { "-o", folder.file ("special.wav").getFullPathName(),
                                         folder.file ("in.wav").getFullPathName() };
            if (force)
                asOutput.insert (0, "--force");
            const auto written = runTool (asOutput);
            EXPECT_EQ (written.status, Status::fileFailed) << kind << "\n" << written.err;
            EXPECT_NE (written.err.find ("is a " + kind.toStdString()), std::string::npos) << kind << "\n"
                                                                                           << written.err;

            // Opening a FIFO for reading normally waits for a writer, and there is none here. A
            // tool that opened the path before checking its type would hang at this point.
            const auto read = runTool (
                { "-o", folder.file ("out.wav").getFullPathName(), folder.file ("special.wav").getFullPathName() });
            EXPECT_EQ (read.status, Status::fileFailed) << kind << "\n" << read.err;
            EXPECT_NE (read.err.find ("it is a " + kind.toStdString() + ", not a regular file"), std::string::npos)
                << kind << "\n"
                << read.err;

            struct stat after
            {
            };
            ::stat (folder.file ("special.wav").getFullPathName().toRawUTF8(), &after);
            // The inode shows that the entry is still the same one. A render that wrote a new file
            // and renamed it over the path could leave the name in place but would change this
            // number.
            EXPECT_EQ (after.st_ino, before.st_ino) << kind;
            EXPECT_EQ (after.st_mode, before.st_mode) << kind;
            EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "special.wav" })) << kind;
        }
}

TEST (HostileFiles, NoOutputOfABatchOverwritesAnotherOfItsInputs)
{
    TestFolder folder;
    writeAudio (folder.file ("c.wav"), noise (2, 2000, 1), 48000.0);
    folder.file ("cross").createDirectory();
    // The two inputs share a name but not their noise, so an overwrite would show in the bytes
    // compared at the end.
    writeAudio (folder.file ("cross/c.wav"), noise (2, 2000, 2), 48000.0);
    juce::MemoryBlock original;
    folder.file ("cross/c.wav").loadFileAsData (original);

    // With cross as the output folder, c.wav would be written to cross/c.wav, which is the second
    // input, and that input would be written onto itself. Both are refused, hence 0 of 2. --force
    // is given so that an existing file cannot be the reason.
    const auto run = runTool ({ "--force", "-d", folder.file ("cross").getFullPathName(),
                                folder.file ("c.wav").getFullPathName(), folder.file ("cross/c.wav").getFullPathName() });
    EXPECT_EQ (run.status, Status::fileFailed) << run.err;
    EXPECT_NE (run.err.find ("is an input of this batch"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("0 of 2 files rendered"), std::string::npos) << run.err;

    juce::MemoryBlock after;
    folder.file ("cross/c.wav").loadFileAsData (after);
    EXPECT_TRUE (after == original);
}

//==============================================================================
struct StateCase
{
    // Names the case in failure messages, while message is the fragment that the tool's error
    // output must contain.
    const char* name;
    juce::MemoryBlock contents;
    const char* message;
};

TEST (HostileFiles, StateFilesAreRefusedAsThePluginRefusesThemAndTheirValuesAsSetRefusesThem)
{
    // 100 KB of opening brackets, over the 64 KB limit. The expected message is about the size, so
    // the limit has to apply before the text is parsed.
    juce::MemoryBlock large (100 * 1024);
    large.fillWith ('<');
    // The first five are refused as a whole, for their size or because they do not parse as a
    // state. The other four are well-formed and fail on one parameter's value, with a message that
    // names the parameter.
    const StateCase cases[] = {
        { "nested 50,000 deep", stateText (nested (50000)), "is larger than 64 KB" },
        { "nested 5,000 deep", stateText (nested (5000)), "is not a PELMARA state" },
        { "nested past the limit", stateText (nested (9)), "is not a PELMARA state" },
        { "larger than any state", large, "is larger than 64 KB" },
        { "truncated closing tag", stateText (R"(<Parameters><PARAM id="hpf_freq" value="300"/></Paramet)"),
          "is not a PELMARA state" },
        { "frequency out of range", stateText (R"(<Parameters><PARAM id="hpf_freq" value="50000"/></Parameters>)"),
          "hpf_freq: 50000 is out of range (20 Hz to 20.0 kHz)" },
        { "no number", stateText (R"(<Parameters><PARAM id="resonance" value="loud"/></Parameters>)"),
          "resonance takes a number" },
        { "slope index past the list", stateText (R"(<Parameters><PARAM id="lpf_slope" value="9"/></Parameters>)"),
          "lpf_slope: 9 is out of range (0 to 6" },
        { "switch above one", stateText (R"(<Parameters><PARAM id="bypass" value="2"/></Parameters>)"),
          "bypass takes on or off" },
    };

    for (const auto& c : cases)
    {
        TestFolder folder;
        writeAudio (folder.file ("in.wav"), noise (2, 2000, 1), 48000.0);
        folder.file ("s.state").replaceWithData (c.contents.getData(), c.contents.getSize());

        const auto run = runTool ({ "--state", folder.file ("s.state").getFullPathName(), "-o",
                                    folder.file ("out.wav").getFullPathName(), folder.file ("in.wav").getFullPathName() });
        // A bad state is a usage error, unlike a bad audio file, which gives fileFailed.
        EXPECT_EQ (run.status, Status::usage) << c.name << "\n" << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << c.name << "\n" << run.err;
        // The input and the state file remain and no output has been started.
        EXPECT_EQ (folder.names(), juce::StringArray ({ "in.wav", "s.state" })) << c.name;
    }
}

TEST (HostileFiles, AStateFileThatIsAFifoIsRefusedWithoutWaiting)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 2000, 1), 48000.0);
    // Nothing ever writes to this FIFO, so an ordinary blocking open would never return and the
    // test would not finish.
    ASSERT_EQ (::mkfifo (folder.file ("s.state").getFullPathName().toRawUTF8(), 0644), 0);

    const auto run = runTool ({ "--state", folder.file ("s.state").getFullPathName(), "-o",
                                folder.file ("out.wav").getFullPathName(), folder.file ("in.wav").getFullPathName() });
    EXPECT_EQ (run.status, Status::usage) << run.err;
    EXPECT_NE (run.err.find ("it is a FIFO"), std::string::npos) << run.err;
}

TEST (HostileFiles, StalePartialFilesOfEndedProcessesAreRemoved)
{
    TestFolder folder;
    writeAudio (folder.file ("in.wav"), noise (2, 2000, 1), 48000.0);

    // Obtains the ID of a process that has certainly ended. The child leaves through _exit, which
    // skips the exit handlers and buffers it shares with the test program, and waitpid then reaps
    // it, because an unreaped child would still count as existing.
    const auto ended = ::fork();
    if (ended == 0)
        ::_exit (0);
    ::waitpid (ended, nullptr, 0);

    // The name carries the writer's process ID between "partial-" and the last number, and that ID
    // decides whether the file is stale.
    const auto stale = ".x.wav.partial-" + juce::String (ended) + "-0";
    const auto alive = ".x.wav.partial-1-0"; // the init process never ends
    folder.file (stale).replaceWithText ("left by a killed render");
    folder.file (alive).replaceWithText ("being written");

    ASSERT_EQ (runTool ({ "-o", folder.file ("out.wav").getFullPathName(), folder.file ("in.wav").getFullPathName() }).status,
               Status::success);
    // The leftover belonged to x.wav while this run writes out.wav, so the cleanup covers the
    // output folder and not just the run's own output. The file of the living process stays, and
    // its leading dot sorts it first.
    EXPECT_EQ (folder.names(), juce::StringArray ({ alive, "in.wav", "out.wav" }));
}
} // namespace
