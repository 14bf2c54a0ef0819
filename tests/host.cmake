# The host side: hostkit (loading, presets, MIDI and WAV files), the validator library, and
# vantrel-render's commands run as a user runs them. Helper plug-ins: a recording instrument, an
# entry point that returns nothing, a library that is not a plug-in at all, and the validator's
# own test instruments (one sound, one per deliberate fault).
if(NOT TARGET vantrel-render)
    return()
endif()

function(vantrel_fixture_module target source folder)
    add_library(${target} MODULE ${source})
    target_link_libraries(${target} PRIVATE vantrel_vst2)
    target_compile_options(${target} PRIVATE ${VANTREL_WARNINGS})
    set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                         ${CMAKE_CURRENT_BINARY_DIR}/${folder})
endfunction()

set(host_fixture_definitions)
set(host_fixture_targets)
foreach(fixture RECORDER_PLUGIN:RecorderPlugin NULL_ENTRY_PLUGIN:NullEntryPlugin
                NOT_A_PLUGIN:NotAPlugin)
    string(REPLACE ":" ";" parts ${fixture})
    list(GET parts 0 macro)
    list(GET parts 1 source)
    string(TOLOWER ${macro} target)
    vantrel_fixture_module(${target} ${CMAKE_CURRENT_SOURCE_DIR}/hostkit/fixtures/${source}.cpp
                           host_fixtures)
    list(APPEND host_fixture_definitions VANTREL_${macro}="$<TARGET_FILE:${target}>")
    list(APPEND host_fixture_targets ${target})
endforeach()

# Fault numbers as FaultyInstrument.cpp reads them, in this order.
set(validator_fixtures clean allocating nan bad_chunk_crash loses_state hangs drone any_rate
                       keeps_bad_input refuses_too_late sorts_slowly editor_stalls_audio)
set(fault 0)
foreach(name ${validator_fixtures})
    set(target validator_fixture_${name})
    vantrel_fixture_module(${target} ${CMAKE_CURRENT_SOURCE_DIR}/validator/fixtures/FaultyInstrument.cpp
                           validator_fixtures)
    target_compile_definitions(${target} PRIVATE VANTREL_FIXTURE_FAULT=${fault})
    string(TOUPPER ${name} upper)
    list(APPEND host_fixture_definitions VANTREL_VALIDATOR_${upper}="$<TARGET_FILE:${target}>")
    list(APPEND host_fixture_targets ${target})
    math(EXPR fault "${fault} + 1")
endforeach()

find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTREL_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(VANTREL_TEST_SMF REQUIRED IMPORTED_TARGET smf)

vantrel_test_binary(hostkit_tests hostkit e2e vantrel_hostkit PkgConfig::VANTREL_TEST_SNDFILE
                    PkgConfig::VANTREL_TEST_SMF)
# Our own MIDI reader is checked against libsmf's reading.
target_sources(hostkit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/SmfReader.cpp)
vantrel_test_binary(validator_tests validator unit vantrel_validator)
vantrel_test_binary(cli_tests cli e2e vantrel_cli vantrel_resource_counter_none
                    PkgConfig::VANTREL_TEST_SNDFILE PNG::PNG)
foreach(tests hostkit_tests validator_tests cli_tests)
    if(TARGET ${tests})
        add_dependencies(${tests} vantrel-render ${host_fixture_targets})
        target_compile_definitions(${tests} PRIVATE ${host_fixture_definitions}
                                   VANTREL_RENDER_PATH="$<TARGET_FILE:vantrel-render>")
    endif()
endforeach()

add_test(NAME validator.vantrel
         COMMAND vantrel-render validate --strictness 10 --seed 2026 $<TARGET_FILE:vantrel>)
set_tests_properties(validator.vantrel PROPERTIES LABELS "e2e;validator" TIMEOUT 900
                     ENVIRONMENT "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-config")
