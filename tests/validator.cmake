# The validator's own test plug-ins (one sound, one per deliberate fault), its unit tests in
# host_tests, and the validator run on Vantrel at the highest strictness.
if(TARGET host_tests)
    # Fault numbers as FaultyInstrument.cpp reads them, in this order.
    set(validator_fixtures clean allocating nan bad_chunk_crash loses_state hangs drone
                           any_rate keeps_bad_input refuses_too_late sorts_slowly)
    set(fault 0)
    foreach(name ${validator_fixtures})
        set(target validator_fixture_${name})
        add_library(${target} MODULE
                    ${CMAKE_CURRENT_SOURCE_DIR}/validator/fixtures/FaultyInstrument.cpp)
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
        target_compile_options(${target} PRIVATE ${VANTREL_WARNINGS})
        target_compile_definitions(${target} PRIVATE VANTREL_FIXTURE_FAULT=${fault})
        set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                             ${CMAKE_CURRENT_BINARY_DIR}/validator_fixtures)
        add_dependencies(host_tests ${target})
        string(TOUPPER ${name} upper)
        target_compile_definitions(host_tests
                                   PRIVATE VANTREL_VALIDATOR_${upper}="$<TARGET_FILE:${target}>")
        math(EXPR fault "${fault} + 1")
    endforeach()
    # The shared output scanner is tested on its own.
    target_sources(host_tests PRIVATE ${PROJECT_SOURCE_DIR}/host/validator/SampleScan.cpp)
endif()

if(TARGET vantrel-render AND TARGET vantrel)
    add_test(NAME validator.vantrel
             COMMAND vantrel-render validate --strictness 10 --seed 2026 $<TARGET_FILE:vantrel>)
    set_tests_properties(validator.vantrel PROPERTIES LABELS "e2e;validator" TIMEOUT 900)
endif()
