# The file renderer. Its engine is a library of its own, which the standalone application renders with too;
# pelmara-render is the command-line batch renderer over it. Neither the engine nor the program links the editor.

set (PELMARA_RENDER_ENGINE_SOURCES
    source/render/FileRenderer.h
    source/render/FileRenderer.cpp
    source/render/ExtensibleFloatWavStream.h
    source/render/ExtensibleFloatWavStream.cpp
    source/render/AudioFileProbe.h
    source/render/AudioFileProbe.cpp
    source/render/InputFile.h
    source/render/InputFile.cpp
    source/render/Mp3FrameHeader.h
    source/render/Mp3FrameHeader.cpp
    source/render/Mp3FrameStream.h
    source/render/Mp3FrameStream.cpp
    source/render/OutputFile.h
    source/render/OutputFile.cpp
    source/render/FileKinds.h
    source/render/FileKinds.cpp)
pelmara_library (PelmaraRenderEngine ${PELMARA_RENDER_ENGINE_SOURCES})
# Its binaries link PelmaraAudioCodecs.
target_link_libraries (PelmaraRenderEngine PUBLIC PelmaraCore PelmaraCodecSettings)

# The command line, the batch and its progress: a library that the program's main and the tests share.
pelmara_library (PelmaraRenderTool
    source/render/RenderCommandLine.h
    source/render/RenderCommandLine.cpp
    source/render/RenderState.h
    source/render/RenderState.cpp
    source/render/RenderProgress.h
    source/render/RenderProgress.cpp
    source/render/BatchRenderer.h
    source/render/BatchRenderer.cpp
    source/render/RenderTool.h
    source/render/RenderTool.cpp)
target_link_libraries (PelmaraRenderTool PUBLIC PelmaraRenderEngine)

# The program: the processor without an editor, and juce_audio_formats with the system's codecs.
add_executable (PelmaraRender source/render/RenderMain.cpp)
pelmara_own_warnings (PelmaraRender)
target_link_libraries (PelmaraRender PRIVATE PelmaraRenderTool PelmaraWithoutEditor PelmaraAudioCodecs)
set_target_properties (PelmaraRender PROPERTIES
    OUTPUT_NAME pelmara-render
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/Pelmara_artefacts/$<CONFIG>/Render")
