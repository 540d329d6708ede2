# The JUCE modules, each compiled once and shared by every target.
#
# A JUCE module target compiles the module's sources into whatever links it, with that target's definitions; with
# several of our targets linking them, juce_gui_basics alone (the longest compile of the build) would be compiled
# several times over. So the modules' sources come off their targets here, which then bring only headers,
# definitions and system libraries, and are compiled once in these libraries:
#
#   PelmaraJuceAudio        juce_core, juce_audio_basics, juce_dsp: all the signal-processing layer needs
#   PelmaraJuceGui          events, data structures, graphics, the GUI, devices, processors, audio utilities
#   PelmaraAudioFormats     juce_audio_formats without the system's codecs (the plug-ins)
#   PelmaraAudioCodecs      juce_audio_formats with FLAC, Ogg Vorbis and MP3 (the application and the renderer)
#
# juce_audio_formats is the one module compiled twice, as an object library: every executable or plug-in links
# exactly one of the two, which keeps libFLAC, libvorbis and libogg out of the plug-ins.

set (PELMARA_JUCE_AUDIO_MODULES juce_core juce_audio_basics juce_dsp)
set (PELMARA_JUCE_GUI_MODULES juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
                              juce_audio_devices juce_audio_processors juce_audio_utils)

foreach (_module ${PELMARA_JUCE_AUDIO_MODULES} ${PELMARA_JUCE_GUI_MODULES} juce_audio_formats)
    get_target_property (_sources ${_module} INTERFACE_SOURCES)
    set_property (GLOBAL PROPERTY PELMARA_JUCE_SOURCES_${_module} "${_sources}")
    set_property (TARGET ${_module} PROPERTY INTERFACE_SOURCES "")
endforeach ()

# Adds the named modules' sources to a target, which must also link the modules for their usage requirements.
function (pelmara_compile_juce_modules target)
    foreach (_module ${ARGN})
        get_property (_sources GLOBAL PROPERTY PELMARA_JUCE_SOURCES_${_module})
        target_sources (${target} PRIVATE ${_sources})
    endforeach ()
endfunction ()

# The one configuration of JUCE that every target compiles with: the modules and our sources must agree on it.
add_library (PelmaraJuceSettings INTERFACE)
target_compile_definitions (PelmaraJuceSettings
    INTERFACE
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_JACK=1 # lets the standalone run on a JACK server; libjack is loaded at run time
        JUCE_DSP_USE_STATIC_FFTW=1 # the analyser's transform through the system's FFTW, linked below
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0)
# JUCE's own headers are treated as system headers: their warnings are not ours to fix.
get_target_property (_juceCoreIncludes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories (PelmaraJuceSettings SYSTEM INTERFACE ${_juceCoreIncludes})

set (PELMARA_PRODUCT_NAME PELMARA)

# The product's name, version and address, as the plug-in's shared code defines them for the code that reads them.
add_library (PelmaraProduct INTERFACE)
target_compile_definitions (PelmaraProduct INTERFACE
    JucePlugin_Name="${PELMARA_PRODUCT_NAME}"
    JucePlugin_VersionString="${PROJECT_VERSION}"
    JucePlugin_LV2URI="${PELMARA_LV2_URI}"
    PELMARA_WEBSITE_URL="${PELMARA_WEBSITE_URL}")

# Static code linked into the plug-ins' shared objects: position-independent, and nothing of it exported.
function (pelmara_plugin_linkable target)
    set_target_properties (${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction ()

# The framework's own FFT is plain scalar code; FFTW's single-precision one takes the 40 Hz analyser's
# transform at a fraction of its cost.
add_library (PelmaraJuceAudio STATIC)
pelmara_compile_juce_modules (PelmaraJuceAudio ${PELMARA_JUCE_AUDIO_MODULES})
target_link_libraries (PelmaraJuceAudio PUBLIC PelmaraJuceSettings juce::juce_recommended_config_flags juce::juce_dsp fftw3f_threads fftw3f)
pelmara_plugin_linkable (PelmaraJuceAudio)

add_library (PelmaraJuceGui STATIC)
pelmara_compile_juce_modules (PelmaraJuceGui ${PELMARA_JUCE_GUI_MODULES})
# Debian's JUCE decodes images with the system's libpng and libjpeg.
target_link_libraries (PelmaraJuceGui PUBLIC PelmaraJuceAudio juce::juce_audio_utils juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# As the plug-in's shared code compiled them: the product's name for the application's JACK client and for
# accessibility, and the standalone application among the builds.
target_link_libraries (PelmaraJuceGui PRIVATE PelmaraProduct)
target_compile_definitions (PelmaraJuceGui PRIVATE JucePlugin_Build_Standalone=1)
pelmara_plugin_linkable (PelmaraJuceGui)

# Debian's JUCE carries no bundled codecs: its FLAC and Ogg Vorbis classes compile against the system's.
set (PELMARA_CODEC_LIBRARIES FLAC vorbisenc vorbisfile vorbis ogg)

foreach (_variant Formats Codecs)
    add_library (PelmaraAudio${_variant} OBJECT)
    pelmara_compile_juce_modules (PelmaraAudio${_variant} juce_audio_formats)
    target_link_libraries (PelmaraAudio${_variant} PUBLIC PelmaraJuceAudio)
    pelmara_plugin_linkable (PelmaraAudio${_variant})
endforeach ()
target_compile_definitions (PelmaraAudioFormats PRIVATE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0 JUCE_USE_MP3AUDIOFORMAT=0)

# The codecs' classes and libraries, for the codecs' compilation and for code that names those classes.
add_library (PelmaraCodecSettings INTERFACE)
target_compile_definitions (PelmaraCodecSettings INTERFACE JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1 JUCE_USE_MP3AUDIOFORMAT=1)
target_link_libraries (PelmaraCodecSettings INTERFACE ${PELMARA_CODEC_LIBRARIES})
target_link_libraries (PelmaraAudioCodecs PUBLIC PelmaraCodecSettings)
