# The standalone JACK program: its binding driven cycle by cycle in the test, and the program
# itself run against a private dummy JACK server (label "jack"; they need jackd2's tools).
if(NOT TARGET vantrel-standalone)
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTREL_JACK_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)

vantrel_test_binary(jack_tests jack jack vantrel_framework_standalone
                    PkgConfig::VANTREL_JACK_TEST_SNDFILE ${CMAKE_DL_LIBS})
if(TARGET jack_tests)
    # The window's test runs the program on the X11 tests' private Xvfb display.
    target_sources(jack_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/jack/JackTestServer.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/x11/VirtualDisplay.cpp
                                      $<TARGET_OBJECTS:vantrel_embedded_resources>)
    # The zoomed window is compared with the plug-in's own picture from vantrel-render.
    add_dependencies(jack_tests vantrel-standalone vantrel-render factory_bank)
    vantrel_real_time_counter(jack_tests)
    target_compile_definitions(jack_tests PRIVATE
        VANTREL_STANDALONE_PATH="$<TARGET_FILE:vantrel-standalone>"
        VANTREL_RENDER_PATH="$<TARGET_FILE:vantrel-render>"
        VANTREL_FACTORY_BANK="${PROJECT_BINARY_DIR}/resources/factory_bank.fxb")
endif()
