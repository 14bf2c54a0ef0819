# The X11 editor window on a private Xvfb display: the fixture instrument with a panel, and the
# product itself, opened through the binary interface as a host opens them.
if(WIN32 OR NOT TARGET vantrel_x11 OR NOT TARGET vantrel_graphics)
    return()
endif()

add_library(editor_fixture MODULE ${CMAKE_CURRENT_SOURCE_DIR}/x11/fixtures/EditorFixturePlugin.cpp)
target_link_libraries(editor_fixture PRIVATE vantrel_graphics vantrel_x11 vantrel_framework_vst2)
target_compile_options(editor_fixture PRIVATE ${VANTREL_WARNINGS})
target_link_options(editor_fixture PRIVATE -Wl,--no-undefined)
set_target_properties(editor_fixture PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                   ${CMAKE_CURRENT_BINARY_DIR}/x11_fixtures)

find_package(PNG REQUIRED)
vantrel_test_binary(x11_tests x11 e2e vantrel_x11 PNG::PNG)
if(TARGET x11_tests)
    target_sources(x11_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/x11/VirtualDisplay.cpp)
    add_dependencies(x11_tests editor_fixture)
    target_compile_definitions(x11_tests PRIVATE
        VANTREL_EDITOR_FIXTURE="$<TARGET_FILE:editor_fixture>")
    # The screenshot command's tests run vantrel-render on the fixtures.
    if(TARGET vantrel-render)
        add_dependencies(x11_tests vantrel-render ${host_fixture_targets})
        target_compile_definitions(x11_tests PRIVATE ${host_fixture_definitions}
                                   VANTREL_RENDER_PATH="$<TARGET_FILE:vantrel-render>")
    endif()
endif()
