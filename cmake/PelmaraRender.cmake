# The file renderer. Its engine is part of the shared code, so that the standalone application renders
# with it too; pelmara-render is the command-line batch renderer over it.

set (PELMARA_RENDER_ENGINE_SOURCES
    source/render/FileRenderer.h
    source/render/FileRenderer.cpp
    source/render/ExtensibleFloatWavStream.h
    source/render/ExtensibleFloatWavStream.cpp
    source/render/AudioFileProbe.h
    source/render/AudioFileProbe.cpp
    source/render/InputFile.h
    source/render/InputFile.cpp
    source/render/OutputFile.h
    source/render/OutputFile.cpp
    source/render/FileKinds.h
    source/render/FileKinds.cpp)
list (TRANSFORM PELMARA_RENDER_ENGINE_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
target_sources (Pelmara PRIVATE ${PELMARA_RENDER_ENGINE_SOURCES})
set_source_files_properties (${PELMARA_RENDER_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS "${PELMARA_OWN_WARNINGS}")

# The command line, the batch and its progress: a library that the program's main and the tests share.
add_library (PelmaraRenderTool STATIC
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
pelmara_own_warnings (PelmaraRenderTool)
target_include_directories (PelmaraRenderTool PUBLIC $<TARGET_PROPERTY:Pelmara,INCLUDE_DIRECTORIES>)
target_compile_definitions (PelmaraRenderTool PUBLIC $<TARGET_PROPERTY:Pelmara,COMPILE_DEFINITIONS>)
target_link_libraries (PelmaraRenderTool PUBLIC Pelmara)

add_executable (PelmaraRender source/render/RenderMain.cpp)
pelmara_own_warnings (PelmaraRender)
target_link_libraries (PelmaraRender PRIVATE PelmaraRenderTool)
set_target_properties (PelmaraRender PROPERTIES
    OUTPUT_NAME pelmara-render
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/Pelmara_artefacts/$<CONFIG>/Render")
