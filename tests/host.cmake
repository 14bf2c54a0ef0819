# Helper plug-ins for the vantrel-render tests: a recording instrument, an entry point that
# returns nothing, and a library that is not a plug-in at all.
if(TARGET host_tests)
    function(vantrel_host_fixture name source)
        add_library(${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/host/fixtures/${source})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
        target_compile_options(${name} PRIVATE ${VANTREL_WARNINGS})
        set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                          ${CMAKE_CURRENT_BINARY_DIR}/host_fixtures)
        add_dependencies(host_tests ${name})
    endfunction()
    vantrel_host_fixture(recorder_plugin RecorderPlugin.cpp)
    vantrel_host_fixture(null_entry_plugin NullEntryPlugin.cpp)
    vantrel_host_fixture(not_a_plugin NotAPlugin.cpp)
    target_compile_definitions(host_tests PRIVATE
        VANTREL_RECORDER_PLUGIN="$<TARGET_FILE:recorder_plugin>"
        VANTREL_NULL_ENTRY_PLUGIN="$<TARGET_FILE:null_entry_plugin>"
        VANTREL_NOT_A_PLUGIN="$<TARGET_FILE:not_a_plugin>")
    # The tests read the rendered WAV files back.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VANTREL_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
    target_link_libraries(host_tests PRIVATE PkgConfig::VANTREL_TEST_SNDFILE)
    # Our own MIDI reader and WAV writer are checked against libsmf's reading (host/MidiFile.cpp)
    # and libsndfile's.
    pkg_check_modules(VANTREL_TEST_SMF REQUIRED IMPORTED_TARGET smf)
    target_sources(host_tests PRIVATE ${PROJECT_SOURCE_DIR}/host/MidiFile.cpp)
    # The overview's measurements and pictures, and libpng to read the pictures back.
    pkg_check_modules(VANTREL_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
    target_sources(host_tests PRIVATE ${PROJECT_SOURCE_DIR}/host/ProgramOverview.cpp
                                      ${PROJECT_SOURCE_DIR}/host/Spectrogram.cpp)
    target_compile_definitions(host_tests PRIVATE VANTREL_HAVE_PNG=1)
    target_link_libraries(host_tests PRIVATE PkgConfig::VANTREL_TEST_PNG)
    target_link_libraries(host_tests PRIVATE vantrel_host_formats PkgConfig::VANTREL_TEST_SMF)
endif()
