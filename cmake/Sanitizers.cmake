# Reliability builds: the processor and its dsp/core members compiled with clang under a sanitizer, in a build folder
# of their own (scripts/run-reliability.sh makes build-fuzz, build-rtsan and build-tsan). Never part of a release.
#
#   PELMARA_SANITIZER=fuzz      libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer
#   PELMARA_SANITIZER=realtime  the real-time sanitizer test and the soak
#   PELMARA_SANITIZER=thread    the ThreadSanitizer test

set (PELMARA_SANITIZER "" CACHE STRING "Reliability build: fuzz, realtime or thread (empty for a normal build)")
set_property (CACHE PELMARA_SANITIZER PROPERTY STRINGS "" fuzz realtime thread)

if (NOT PELMARA_SANITIZER)
    return ()
endif ()

if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message (FATAL_ERROR "PELMARA_SANITIZER needs clang (configure with -DCMAKE_CXX_COMPILER=clang++-22)")
endif ()

# JUCE 7.0.5's AudioPluginInstance has a constructor template that recent clang rejects while parsing it, although
# nothing instantiates it; parsing template bodies late lets the headers through unchanged.
set (_debugInfo -gline-tables-only -fno-omit-frame-pointer -fdelayed-template-parsing)

if (PELMARA_SANITIZER STREQUAL "fuzz")
    # The framework loads channel types past its enumeration from hostile WAV headers; harmless, and not ours.
    set (_compileFlags -O1 ${_debugInfo} -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                       -fno-sanitize=enum)
    set (_linkFlags -fsanitize=address,undefined)
elseif (PELMARA_SANITIZER STREQUAL "realtime")
    set (_compileFlags -O2 ${_debugInfo} -fsanitize=realtime)
    set (_linkFlags -fsanitize=realtime)
elseif (PELMARA_SANITIZER STREQUAL "thread")
    set (_compileFlags -O1 ${_debugInfo} -fsanitize=thread)
    set (_linkFlags -fsanitize=thread)
else ()
    message (FATAL_ERROR "Unknown PELMARA_SANITIZER '${PELMARA_SANITIZER}' (fuzz, realtime or thread)")
endif ()

add_library (pelmara_sanitizer_flags INTERFACE)
target_compile_options (pelmara_sanitizer_flags INTERFACE ${_compileFlags})
target_link_options (pelmara_sanitizer_flags INTERFACE ${_linkFlags})

# The product's core and dsp sources with the JUCE modules they need, all instrumented. The editor is left out:
# the processor links WithoutEditor.cpp in its place, which keeps these builds free of the UI sources.
set (_productSources ${PELMARA_DSP_SOURCES} ${PELMARA_CORE_SOURCES} source/core/WithoutEditor.cpp)
list (TRANSFORM _productSources PREPEND "${PROJECT_SOURCE_DIR}/")

add_library (PelmaraSanitized STATIC ${_productSources})
pelmara_compile_juce_modules (PelmaraSanitized ${PELMARA_JUCE_AUDIO_MODULES} juce_audio_formats juce_events
                              juce_data_structures juce_graphics juce_gui_basics juce_gui_extra juce_audio_processors)

# The fuzz build also holds the renderer's file readers and the framework's decoders, for the file reader target.
if (PELMARA_SANITIZER STREQUAL "fuzz")
    set (_readerSources AudioFileProbe.cpp InputFile.cpp FileKinds.cpp Mp3FrameHeader.cpp Mp3FrameStream.cpp)
    list (TRANSFORM _readerSources PREPEND "${PROJECT_SOURCE_DIR}/source/render/")
    target_sources (PelmaraSanitized PRIVATE ${_readerSources})
    target_link_libraries (PelmaraSanitized PRIVATE juce::juce_audio_formats)
endif ()

# JUCE 7.0.5's module sources use what clang 22 and libstdc++ 12 deprecate (std::get_temporary_buffer through
# std::stable_sort, literal operators declared with a space). They are not ours to change; the product's own
# sources are still checked for deprecated use by the release build.
target_compile_options (PelmaraSanitized PRIVATE -Wno-deprecated-declarations -Wno-deprecated-literal-operator)

# The file reader target decodes as a render does, through the system's codecs; the other builds read and write
# no audio files.
if (PELMARA_SANITIZER STREQUAL "fuzz")
    target_link_libraries (PelmaraSanitized PUBLIC PelmaraCodecSettings)
else ()
    target_compile_definitions (PelmaraSanitized PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0 JUCE_USE_MP3AUDIOFORMAT=0)
endif ()
# As the release build compiles the GUI modules (see PelmaraJuce.cmake).
target_compile_definitions (PelmaraSanitized PRIVATE JucePlugin_Build_Standalone=1)
target_include_directories (PelmaraSanitized PUBLIC "${PROJECT_SOURCE_DIR}/source" "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries (PelmaraSanitized
    PRIVATE
        juce::juce_audio_processors
        juce::juce_dsp
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS # Debian's JUCE uses the system's image libraries
        fftw3f_threads fftw3f               # and the system's FFT
        hwy::hwy
    PUBLIC
        PelmaraJuceSettings
        PelmaraProduct
        pelmara_sanitizer_flags)

# An executable over the sanitized core, with the project's warnings on its own sources and the JUCE modules'
# include paths and definitions.
function (pelmara_sanitized_executable target)
    add_executable (${target} ${ARGN})
    target_link_libraries (${target} PRIVATE PelmaraSanitized)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:PelmaraSanitized,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:PelmaraSanitized,COMPILE_DEFINITIONS>)
    pelmara_own_warnings (${target})
endfunction ()

if (PELMARA_SANITIZER STREQUAL "fuzz")
    add_subdirectory ("${PROJECT_SOURCE_DIR}/tests/fuzz" "${CMAKE_BINARY_DIR}/fuzz")
elseif (PELMARA_SANITIZER STREQUAL "realtime")
    add_subdirectory ("${PROJECT_SOURCE_DIR}/tests/sanitizers" "${CMAKE_BINARY_DIR}/sanitizers")
    add_subdirectory ("${PROJECT_SOURCE_DIR}/tests/soak" "${CMAKE_BINARY_DIR}/soak")
else ()
    add_subdirectory ("${PROJECT_SOURCE_DIR}/tests/sanitizers" "${CMAKE_BINARY_DIR}/sanitizers")
endif ()
