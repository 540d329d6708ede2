/*
 * Checks that presets and saved states named on the command line reach the processor state a
 * render uses. runTool runs the whole tool and gives its exit status and text, while stateFor
 * stops once the state is built, so parameter values can be read back without rendering. Each test
 * opens a ScratchDataHome before it saves or looks up a preset, and later steps rely on what
 * earlier ones saved there.
 */
#include "RenderTestSupport.h"

#include "../support/PresetFolder.h"
#include "render/RenderState.h"

namespace
{
using namespace Tolvane::Testing;
namespace Status = Tolvane::Render::ExitStatus;

// Turns the binary state back into XML and reads the child with this id. Unreadable data and a
// missing id both give -1, which is none of the values expected in these tests.
float plainValueIn (const juce::MemoryBlock& state, const char* id)
{
    const auto xml      = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* element = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
    return element != nullptr ? (float) element->getDoubleAttribute ("value") : -1.0f;
}

/** The state pelmara-render would render with for a command line. */
juce::MemoryBlock stateFor (const juce::StringArray& settings)
{
    auto arguments = settings;
    arguments.addArray ({ "-o", "/tmp/unused.wav", "/tmp/unused-in.wav" });
    const auto parsed = Tolvane::Render::parseCommandLine (arguments);
    EXPECT_EQ (parsed.error, "");
    const auto made = Tolvane::Render::makeState (parsed.commandLine);
    EXPECT_EQ (made.error, "") << settings.joinIntoString (" ");
    return made.state;
}

TEST (RenderPresets, SaveListAndRenderWithUserPresets)
{
    ScratchDataHome dataHome;

    struct Case
    {
        juce::StringArray arguments;
        int status;
        const char* inErr;
    };
    // The order matters, as each save changes what later rows find. Row one stores 120 Hz, row two
    // is refused because names match without regard to case, and row three loads the very preset
    // it replaces. The last row's error must list the user presets left by rows three and five.
    const Case cases[] = {
        { { "--save-preset", "Bass Cut", "--preset", "Telephone Bandpass", "--set", "hpf_freq=120" },
          Status::success,
          "saved" },
        { { "--save-preset", "bass cut", "--set", "hpf_freq=200" }, Status::usage, "--force replaces it" },
        { { "--save-preset", "bass cut", "--force", "--preset", "Bass Cut", "--set", "resonance=0.9" },
          Status::success,
          "saved" },
        { { "--save-preset", "dark lo-fi radio" }, Status::usage, "factory preset" },
        { { "--save-preset", "3", "--set", "hpf_freq=333" }, Status::success, "saved" },
        { { "--save-preset", "Loose", "-o", "out.wav", "in.wav" }, Status::usage, "renders nothing" },
        { { "--preset", "No Such Preset", "-o", "out.wav", "in.wav" }, Status::usage, "user  3\nuser  bass cut\n" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.status, c.status) << c.arguments.joinIntoString (" ") << "\n" << run.err;
        EXPECT_NE (run.err.find (c.inErr), std::string::npos) << c.arguments.joinIntoString (" ") << "\n" << run.err;
    }

    // The replaced preset holds what the second save built on the first: 120 Hz, resonance 0.9.
    const auto bassCut = stateFor ({ "--preset", "BASS CUT" });
    EXPECT_FLOAT_EQ (plainValueIn (bassCut, "hpf_freq"), 120.0f);
    EXPECT_FLOAT_EQ (plainValueIn (bassCut, "resonance"), 0.9f);
    // Neither save set lpf_freq, so 3200 must have come from Telephone Bandpass and passed through
    // both saves.
    EXPECT_FLOAT_EQ (plainValueIn (bassCut, "lpf_freq"), 3200.0f);

    // Factory presets are looked in first: "3" is the factory index, not the user preset named so.
    EXPECT_FLOAT_EQ (plainValueIn (stateFor ({ "--preset", "3" }), "hpf_freq"), 100.0f);

    const auto list = runTool ({ "--list-presets" });
    EXPECT_EQ (list.status, Status::success);
    EXPECT_NE (list.out.find ("  11  Dark Lo-Fi Radio\nuser  3\nuser  bass cut\n"), std::string::npos)
        << list.out; // replacing took the new spelling
}

TEST (RenderPresets, APresetSavedInTheApplicationIsFoundAndBrokenFilesAreNamed)
{
    ScratchDataHome dataHome;
    {
        PelmaraAudioProcessor application; // the processor the application and every plug-in format run
        application.getPresetManager().loadPreset (8);
        // The save must take this edit along with the values of preset 8: below, 60 Hz comes from
        // the preset and 1.0 from here.
        application.getParameterTree().getParameter ("lpf_enabled")->setValueNotifyingHost (1.0f);
        ASSERT_EQ (application.getPresetManager().saveUserPreset ("From The App"), "");
    }
    // An unclosed tag cannot be parsed as XML. Listing must still succeed and show the good
    // preset, with this file named on the error stream.
    dataHome.getPresetFolder().getChildFile ("mangled.pelmarapreset").replaceWithText ("<PelmaraPreset");

    const auto state = stateFor ({ "--preset", "from the app" });
    EXPECT_FLOAT_EQ (plainValueIn (state, "hpf_freq"), 60.0f);
    EXPECT_FLOAT_EQ (plainValueIn (state, "lpf_enabled"), 1.0f);

    const auto list = runTool ({ "--list-presets" });
    EXPECT_EQ (list.status, Status::success);
    EXPECT_NE (list.out.find ("user  From The App\n"), std::string::npos) << list.out;
    EXPECT_NE (list.err.find ("mangled.pelmarapreset"), std::string::npos) << list.err;
}

TEST (RenderPresets, AStateKeepsThePresetNameAndMarkThroughTheRenderer)
{
    ScratchDataHome dataHome;
    TestFolder folder;

    PelmaraAudioProcessor saved;
    saved.getPresetManager().loadPreset (10);
    // Set after loading, since a later load would replace the value. The argument is normalised,
    // and the plain 0.8 expected below relies on a range that maps it to itself.
    saved.getParameterTree().getParameter ("resonance")->setValueNotifyingHost (0.8f);
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    const auto file = folder.file ("edited.state");
    file.replaceWithData (block.getData(), block.getSize());

    const auto state = stateFor ({ "--state", file.getFullPathName() });
    const auto xml   = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Telephone Bandpass");
    EXPECT_TRUE (xml->getBoolAttribute ("presetEdited"));
    EXPECT_FLOAT_EQ (plainValueIn (state, "resonance"), 0.8f);
}
} // namespace
