# The plug-in: one shared-code target "Pelmara" built as Standalone, VST3 and LV2.

juce_add_plugin (Pelmara
    PRODUCT_NAME "PELMARA"
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "TOLVANE STUDIO"
    COMPANY_WEBSITE "${PELMARA_WEBSITE_URL}"
    BUNDLE_ID "studio.tolvane.pelmara"
    PLUGIN_MANUFACTURER_CODE Tlvn
    PLUGIN_CODE Plmr
    FORMATS Standalone VST3 LV2
    LV2URI "${PELMARA_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Filter)

# JUCE's LV2 helper rewrites the bundle's Turtle at every link; this then mends what validators and
# hosts trip over in it (see the script).
add_custom_command (TARGET Pelmara_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE_DIR=$<TARGET_FILE_DIR:Pelmara_LV2>"
            -P "${PROJECT_SOURCE_DIR}/cmake/PelmaraLv2Turtle.cmake"
    COMMAND PelmaraLv2Metadata "$<TARGET_FILE_DIR:Pelmara_LV2>"
    VERBATIM)

set (PELMARA_SOURCES
    source/core/ParameterTable.h
    source/core/FactoryPresets.h
    source/core/ParameterText.h
    source/core/PluginProcessor.h
    source/core/PluginProcessor.cpp
    source/core/PresetManager.h
    source/core/PresetManager.cpp
    source/core/StateTextCheck.h
    source/core/StateTextCheck.cpp
    source/core/UserPresetStore.h
    source/core/UserPresetStore.cpp
    source/core/EditHistory.h
    source/core/EditHistory.cpp
    source/core/LeadingNumber.h
    source/core/LeadingNumber.cpp
    source/dsp/FilterParams.h
    source/dsp/FilterEngine.h
    source/dsp/FilterEngine.cpp
    source/dsp/FilterSection.h
    source/dsp/FilterSection.cpp
    source/dsp/SectionChain.h
    source/dsp/SectionChain.cpp
    source/dsp/PlacementRamp.h
    source/dsp/PlacementRamp.cpp
    source/dsp/HalfBandOversampler.h
    source/dsp/HalfBandOversampler.cpp
    source/dsp/CascadeKernels.h
    source/dsp/CascadeKernels.cpp
    source/dsp/LevelMatch.h
    source/dsp/LevelMatch.cpp
    source/dsp/LevelMatchKernels.h
    source/dsp/LevelMatchKernels.cpp
    source/dsp/SimdTargets.h
    source/dsp/SimdTargets.cpp
    source/dsp/DeltaMonitoring.h
    source/dsp/DeltaMonitoring.cpp
    source/dsp/SpectrumAnalyzer.h
    source/dsp/SpectrumAnalyzer.cpp
    source/dsp/LinearPhaseDesign.h
    source/dsp/LinearPhaseDesign.cpp
    source/dsp/PartitionedConvolver.h
    source/dsp/PartitionedConvolver.cpp
    source/dsp/KernelDesignThread.h
    source/dsp/KernelDesignThread.cpp
    source/dsp/LinearPhaseFilter.h
    source/dsp/LinearPhaseFilter.cpp
    source/ui/Colors.h
    source/ui/InterFont.h
    source/ui/KeyboardControl.h
    source/ui/FocusZone.h
    source/ui/HoverTooltips.h
    source/ui/RepaintRequest.h
    source/ui/CustomLookAndFeel.h
    source/ui/CustomLookAndFeel.cpp
    source/ui/PluginEditor.h
    source/ui/PluginEditor.cpp
    source/ui/HeaderComponent.h
    source/ui/HeaderComponent.cpp
    source/ui/OptionsMenu.h
    source/ui/OptionsMenu.cpp
    source/ui/ParameterGestures.h
    source/ui/PresetMenu.h
    source/ui/PresetMenu.cpp
    source/ui/UndoKeys.h
    source/ui/KnobComponent.h
    source/ui/KnobComponent.cpp
    source/ui/LevelMatchComponent.h
    source/ui/LevelMatchComponent.cpp
    source/ui/graph/GraphGeometry.h
    source/ui/graph/GraphGeometry.cpp
    source/ui/graph/StraightRunJoiner.h
    source/ui/graph/ResponseModel.h
    source/ui/graph/ResponseModel.cpp
    source/ui/graph/SpectrumTrace.h
    source/ui/graph/SpectrumTrace.cpp
    source/ui/graph/GraphInteraction.h
    source/ui/graph/GraphInteraction.cpp
    source/ui/graph/GraphPainter.h
    source/ui/graph/GraphPainter.cpp
    source/ui/graph/FrequencyGraph.h
    source/ui/graph/FrequencyGraph.cpp
    source/ui/FilterSectionComponent.h
    source/ui/FilterSectionComponent.cpp)

list (TRANSFORM PELMARA_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
target_sources (Pelmara PRIVATE ${PELMARA_SOURCES})
target_include_directories (Pelmara PUBLIC "${PROJECT_SOURCE_DIR}/source")

# JUCE's own headers are treated as system headers: their warnings are not ours to fix.
get_target_property (_juceCoreIncludes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories (Pelmara SYSTEM PUBLIC ${_juceCoreIncludes})

target_compile_definitions (Pelmara
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=1 # with the system's codecs, linked below
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_JACK=1 # lets the standalone run on a JACK server; libjack is loaded at run time
        JUCE_DSP_USE_STATIC_FFTW=1 # the analyser's transform through the system's FFTW, linked below
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JucePlugin_LV2URI="${PELMARA_LV2_URI}"
        PELMARA_WEBSITE_URL="${PELMARA_WEBSITE_URL}")

# Debian's JUCE carries no bundled codecs: its FLAC and Ogg Vorbis classes compile against the system's.
set (PELMARA_CODEC_LIBRARIES FLAC vorbisenc vorbisfile vorbis ogg)
# The framework's own FFT is plain scalar code; FFTW's single-precision one takes the 40 Hz analyser's
# transform at a fraction of its cost.
set (PELMARA_FFT_LIBRARIES fftw3f)

# The vector kernels: Highway compiles each for every instruction set and dispatches at run time.
find_package (hwy 1.0.3 CONFIG REQUIRED)

target_link_libraries (Pelmara
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        hwy::hwy
    PUBLIC
        juce::juce_recommended_config_flags
        ${PELMARA_CODEC_LIBRARIES}
        ${PELMARA_FFT_LIBRARIES})

set (PELMARA_OWN_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
                          -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if (PELMARA_WARNINGS_AS_ERRORS)
    list (APPEND PELMARA_OWN_WARNINGS -Werror)
endif ()
set_source_files_properties (${PELMARA_SOURCES} PROPERTIES COMPILE_OPTIONS "${PELMARA_OWN_WARNINGS}")
# Every instruction set must round exactly as the plain per-sample arithmetic: never contract into FMA (the
# kernels' AVX2 and AVX-512 targets, and every line on arm64, would otherwise fuse multiplies and adds).
set_property (SOURCE source/dsp/CascadeKernels.cpp source/dsp/LevelMatchKernels.cpp source/dsp/FilterEngine.cpp
                     source/dsp/FilterSection.cpp source/dsp/SectionChain.cpp source/dsp/PlacementRamp.cpp
                     source/dsp/HalfBandOversampler.cpp source/dsp/LevelMatch.cpp
              APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
# The graph's per-bin loops pick between values with comparisons; a compiler that must keep floating-point
# exceptions exact turns each pick into a branch, which noise mispredicts every other bin. The results are
# the same either way: nothing reads the exception flags.
set_property (SOURCE source/ui/graph/SpectrumTrace.cpp APPEND PROPERTY COMPILE_OPTIONS -fno-trapping-math)

# What the helper does not write into the LV2 bundle (classes, units, the presets' values), taken from the
# parameter table and the presets themselves; run after the helper on every link of the LV2 target.
add_executable (PelmaraLv2Metadata
    source/core/Lv2Metadata.h
    source/core/Lv2Metadata.cpp
    source/core/Lv2MetadataTool.cpp)
set_source_files_properties (source/core/Lv2Metadata.cpp source/core/Lv2MetadataTool.cpp
                             PROPERTIES COMPILE_OPTIONS "${PELMARA_OWN_WARNINGS}")
target_compile_definitions (PelmaraLv2Metadata PRIVATE $<TARGET_PROPERTY:Pelmara,COMPILE_DEFINITIONS>)
target_link_libraries (PelmaraLv2Metadata PRIVATE Pelmara)
add_dependencies (Pelmara_LV2 PelmaraLv2Metadata)

# Lets tests and benchmarks compile a source of their own with the project's warning set.
function (pelmara_own_warnings target)
    get_target_property (_sources ${target} SOURCES)
    set_source_files_properties (${_sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${PELMARA_OWN_WARNINGS}")
endfunction ()
