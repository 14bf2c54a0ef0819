# The Windows libraries, built by the mingw64/mingw32 presets: checked statically, and the
# 64-bit one driven under wine64 by the Windows build of vantrel-render (listing and render
# compared with the Linux ones). vantrel-render.exe sits at the top of the build folder.
set(VANTREL_MINGW64_DIR "" CACHE PATH "Build folder of the mingw64 preset")
set(VANTREL_MINGW32_DIR "" CACHE PATH "Build folder of the mingw32 preset")

if(VANTREL_MINGW64_DIR)
    add_test(NAME windows.dll64_static
        COMMAND ${PROJECT_SOURCE_DIR}/tools/check-dll.sh ${VANTREL_MINGW64_DIR}/vantrel64.dll x86-64)
    set_tests_properties(windows.dll64_static PROPERTIES LABELS "windows")
    add_test(NAME windows.wine_window_backend
        COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-backend-check.sh ${VANTREL_MINGW64_DIR}/win32-backend-check.exe)
    set_tests_properties(windows.wine_window_backend PROPERTIES LABELS "windows;e2e" TIMEOUT 600)
    add_test(NAME windows.wine_http
        COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-http-check.sh ${VANTREL_MINGW64_DIR}/win32-http-check.exe)
    set_tests_properties(windows.wine_http PROPERTIES LABELS "windows;e2e" TIMEOUT 300)
    if(TARGET png-check)
        add_test(NAME windows.wine_png_matches_linux
            COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-png-compare.sh $<TARGET_FILE:png-check>
                ${VANTREL_MINGW64_DIR}/png-check.exe ${PROJECT_SOURCE_DIR}/resources)
        set_tests_properties(windows.wine_png_matches_linux PROPERTIES LABELS "windows;e2e" TIMEOUT 600)
    endif()
    if(TARGET vantrel-render)
        add_test(NAME windows.wine_info_matches_linux
            COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-info-compare.sh
                $<TARGET_FILE:vantrel-render> $<TARGET_FILE:vantrel>
                ${VANTREL_MINGW64_DIR}/vantrel-render.exe ${VANTREL_MINGW64_DIR}/vantrel64.dll)
        set_tests_properties(windows.wine_info_matches_linux PROPERTIES LABELS "windows;e2e" TIMEOUT 600)
        add_test(NAME windows.wine_render_matches_linux
            COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-render-compare.sh
                $<TARGET_FILE:vantrel-render> $<TARGET_FILE:vantrel>
                ${VANTREL_MINGW64_DIR}/vantrel-render.exe ${VANTREL_MINGW64_DIR}/vantrel64.dll)
        set_tests_properties(windows.wine_render_matches_linux PROPERTIES LABELS "windows;e2e" TIMEOUT 900)
        add_test(NAME windows.wine_bank_roundtrip
            COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-bank-roundtrip.sh
                $<TARGET_FILE:vantrel-render> $<TARGET_FILE:vantrel>
                ${VANTREL_MINGW64_DIR}/vantrel-render.exe ${VANTREL_MINGW64_DIR}/vantrel64.dll)
        set_tests_properties(windows.wine_bank_roundtrip PROPERTIES LABELS "windows;e2e" TIMEOUT 600)
        # The validator's checks that run in one process, on the 64-bit DLL under wine.
        add_test(NAME windows.wine_validate
            COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-validate.sh
                ${VANTREL_MINGW64_DIR}/vantrel-render.exe ${VANTREL_MINGW64_DIR}/vantrel64.dll
                --strictness 10 --seed 2026)
        set_tests_properties(windows.wine_validate PROPERTIES LABELS "windows;e2e;validator" TIMEOUT 900)
        if(TARGET png-compare)
            # The panel's picture from the DLL under wine against the Linux plug-in's.
            add_test(NAME windows.wine_screenshot_matches_linux
                COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-screenshot-compare.sh
                    $<TARGET_FILE:vantrel-render> $<TARGET_FILE:vantrel>
                    ${VANTREL_MINGW64_DIR}/vantrel-render.exe ${VANTREL_MINGW64_DIR}/vantrel64.dll
                    $<TARGET_FILE:png-compare>)
            set_tests_properties(windows.wine_screenshot_matches_linux PROPERTIES
                LABELS "windows;e2e" TIMEOUT 300)
            # The same at 200 %: the DLL's own larger artwork and GDI text at the larger size.
            add_test(NAME windows.wine_screenshot_matches_linux_at_200
                COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-screenshot-compare.sh
                    $<TARGET_FILE:vantrel-render> $<TARGET_FILE:vantrel>
                    ${VANTREL_MINGW64_DIR}/vantrel-render.exe ${VANTREL_MINGW64_DIR}/vantrel64.dll
                    $<TARGET_FILE:png-compare> 1 200)
            set_tests_properties(windows.wine_screenshot_matches_linux_at_200 PROPERTIES
                LABELS "windows;e2e" TIMEOUT 300)
        endif()
    endif()
    # The DLL's editor driven by mouse messages, and its update check through the options
    # menu and the message boxes, against a server on 127.0.0.1; a close from another thread
    # while the menu is up.
    foreach(mode input update close)
        add_test(NAME windows.wine_editor_${mode}
            COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-editor-check.sh
                ${VANTREL_MINGW64_DIR}/win32-editor-check.exe ${VANTREL_MINGW64_DIR}/vantrel64.dll
                ${mode})
        set_tests_properties(windows.wine_editor_${mode} PROPERTIES LABELS "windows;e2e" TIMEOUT 300)
    endforeach()
endif()
if(VANTREL_MINGW32_DIR)
    add_test(NAME windows.dll32_static
        COMMAND ${PROJECT_SOURCE_DIR}/tools/check-dll.sh ${VANTREL_MINGW32_DIR}/vantrel.dll i386)
    set_tests_properties(windows.dll32_static PROPERTIES LABELS "windows")
endif()
