# The plug-in: one shared-code target "Pelmara" built as Standalone, VST3 and LV2, over three libraries of our own
# that link only what they use:
#
#   PelmaraDsp    source/dsp: what touches samples, on the JUCE modules of PelmaraJuceAudio only (no GUI)
#   PelmaraCore   source/core: the processor, its parameters, presets and state, without the editor
#   PelmaraUi     source/ui: the editor
#
# The processor's createEditor lives in the plug-in's own file (source/ui/PluginEntry.cpp), so the core never
# names the editor; programs without an editor link source/core/WithoutEditor.cpp in its place.

juce_add_plugin (Pelmara
    PRODUCT_NAME "${PELMARA_PRODUCT_NAME}"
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

set (PELMARA_OWN_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused -Woverloaded-virtual
                          -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if (PELMARA_WARNINGS_AS_ERRORS)
    list (APPEND PELMARA_OWN_WARNINGS -Werror)
endif ()

# Lets tests and benchmarks compile a source of their own with the project's warning set.
function (pelmara_own_warnings target)
    get_target_property (_sources ${target} SOURCES)
    set_source_files_properties (${_sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${PELMARA_OWN_WARNINGS}")
endfunction ()

# A library of our own sources (paths from the project's root), with the project's warnings.
function (pelmara_library target)
    set (_sources ${ARGN})
    list (TRANSFORM _sources PREPEND "${PROJECT_SOURCE_DIR}/")
    add_library (${target} STATIC ${_sources})
    target_compile_options (${target} PRIVATE ${PELMARA_OWN_WARNINGS})
    target_include_directories (${target} PUBLIC "${PROJECT_SOURCE_DIR}/source")
    target_link_libraries (${target} PUBLIC PelmaraProduct)
    pelmara_plugin_linkable (${target})
endfunction ()

#==============================================================================
include ("${CMAKE_CURRENT_LIST_DIR}/PelmaraDspSources.cmake")

# The vector kernels: Highway compiles each for every instruction set and dispatches at run time.
find_package (hwy 1.0.3 CONFIG REQUIRED)

pelmara_library (PelmaraDsp ${PELMARA_DSP_SOURCES})
target_link_libraries (PelmaraDsp PUBLIC PelmaraJuceAudio PRIVATE hwy::hwy)
# Every instruction set must round exactly as the plain per-sample arithmetic: never contract into FMA (the
# kernels' AVX2 and AVX-512 targets, and every line on arm64, would otherwise fuse multiplies and adds).
set_property (SOURCE source/dsp/CascadeKernels.cpp source/dsp/LevelMatchKernels.cpp source/dsp/FilterEngine.cpp
                     source/dsp/FilterSection.cpp source/dsp/SectionChain.cpp source/dsp/PlacementRamp.cpp
                     source/dsp/PlacementDomains.cpp source/dsp/HalfBandOversampler.cpp source/dsp/HalfBandKernels.cpp
                     source/dsp/LevelMatch.cpp source/dsp/ConvolutionKernels.cpp
              APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)

#==============================================================================
set (PELMARA_CORE_SOURCES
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
    source/core/LeadingNumber.cpp)

pelmara_library (PelmaraCore ${PELMARA_CORE_SOURCES})
target_link_libraries (PelmaraCore PUBLIC PelmaraDsp PelmaraJuceGui)

#==============================================================================
set (PELMARA_UI_SOURCES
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
    source/ui/PictureSend.h
    source/ui/PictureSend.cpp
    source/ui/UserSettings.h
    source/ui/UserSettings.cpp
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

pelmara_library (PelmaraUi ${PELMARA_UI_SOURCES})
target_link_libraries (PelmaraUi PUBLIC PelmaraCore)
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
pelmara_own_warnings (PelmaraLv2Metadata)
target_link_libraries (PelmaraLv2Metadata PRIVATE PelmaraWithoutEditor PelmaraAudioFormats)
add_dependencies (Pelmara_LV2 PelmaraLv2Metadata)

# The processor for the programs that never open an editor (see the file).
add_library (PelmaraWithoutEditor OBJECT "${PROJECT_SOURCE_DIR}/source/core/WithoutEditor.cpp")
target_compile_options (PelmaraWithoutEditor PRIVATE ${PELMARA_OWN_WARNINGS})
target_link_libraries (PelmaraWithoutEditor PUBLIC PelmaraCore)

#==============================================================================
# The plug-in's entry point for the editor, compiled once and linked as an object file into every binary that links
# the shared code: in an archive it would be passed over, as only the core's archive, read after it, names it.
add_library (PelmaraPluginEntry OBJECT "${PROJECT_SOURCE_DIR}/source/ui/PluginEntry.cpp")
target_compile_options (PelmaraPluginEntry PRIVATE ${PELMARA_OWN_WARNINGS})
target_link_libraries (PelmaraPluginEntry PUBLIC PelmaraUi)
target_sources (Pelmara INTERFACE $<TARGET_OBJECTS:PelmaraPluginEntry>)

# The shared code holds only JUCE's plug-in utilities; the JUCE modules come compiled from PelmaraJuceGui.
target_link_libraries (Pelmara PUBLIC PelmaraUi)

# The plug-ins read and write no audio files: juce_audio_formats without the system's codecs.
target_link_libraries (Pelmara_VST3 PRIVATE PelmaraAudioFormats)
target_link_libraries (Pelmara_LV2 PRIVATE PelmaraAudioFormats)
