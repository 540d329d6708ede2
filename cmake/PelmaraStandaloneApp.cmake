# The standalone application: our own application class, window with its transport bar, file player and
# Render to File around the plug-in's processor and editor, in place of the framework's stock wrapper app.

set (PELMARA_APP_SOURCES
    source/app/AppLookAndFeel.h
    source/app/AppLookAndFeel.cpp
    source/app/DevicePolicy.h
    source/app/DevicePolicy.cpp
    source/app/FilePlayer.h
    source/app/FilePlayer.cpp
    source/app/PluginHost.h
    source/app/PluginHost.cpp
    source/app/RenderJob.h
    source/app/RenderJob.cpp
    source/app/RenderDialog.h
    source/app/RenderDialog.cpp
    source/app/TransportBar.h
    source/app/TransportBar.cpp
    source/app/MainComponent.h
    source/app/MainComponent.cpp
    source/app/MainWindow.h
    source/app/MainWindow.cpp
    source/app/SettingsFileCheck.h
    source/app/SettingsFileCheck.cpp)
list (TRANSFORM PELMARA_APP_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")

target_sources (Pelmara_Standalone PRIVATE ${PELMARA_APP_SOURCES} "${PROJECT_SOURCE_DIR}/source/app/PelmaraApplication.cpp")
target_compile_definitions (Pelmara_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
set_source_files_properties (${PELMARA_APP_SOURCES} "${PROJECT_SOURCE_DIR}/source/app/PelmaraApplication.cpp"
                             TARGET_DIRECTORY Pelmara_Standalone PROPERTIES COMPILE_OPTIONS "${PELMARA_OWN_WARNINGS}")
# The application plays and renders audio files: the render engine, and juce_audio_formats with the system's codecs.
target_link_libraries (Pelmara_Standalone PRIVATE PelmaraRenderEngine PelmaraAudioCodecs ${CMAKE_DL_LIBS})
