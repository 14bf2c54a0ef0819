# The helper scripts of tools/, on sample inputs in scratch folders.
add_test(NAME tools.deb_src_entries
    COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/deb-src-entries-test.sh
        ${PROJECT_SOURCE_DIR}/tools/deb-src-entries.py)
set_tests_properties(tools.deb_src_entries PROPERTIES LABELS unit)
add_test(NAME tools.check_braces
    COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/check-braces-test.sh
        ${PROJECT_SOURCE_DIR}/tools/check-braces.py)
set_tests_properties(tools.check_braces PROPERTIES LABELS unit)
