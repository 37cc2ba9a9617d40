# Tests that need Qt: widgets on Qt's offscreen platform, and the real program
# in a real X server.

find_package(Qt6 REQUIRED COMPONENTS Test)

tovalo_test(images_test QT SOURCES resources/images_test.cpp LIBS tovalo_ui Qt6::Test)
if(NOT WIN32)
    tovalo_test(local_channel_test QT SOURCES app/local_channel_test.cpp LIBS tovalo_ui)
endif()
tovalo_test(tovalo_test QT SOURCES edge_window/tovalo_test.cpp LIBS tovalo_ui Qt6::Test)
tovalo_test(panel_test QT SOURCES panel/panel_test.cpp LIBS tovalo_ui Qt6::Test)
tovalo_test(file_worker_test QT SOURCES panel/file_worker_test.cpp LIBS tovalo_ui)
tovalo_test(tab_menu_test QT SOURCES edge_window/tab_menu_test.cpp LIBS tovalo_ui Qt6::Test)
set_target_properties(tab_menu_test PROPERTIES AUTOMOC ON)

if(NOT TOVALO_END_TO_END)
    return()
endif()

find_package(X11 REQUIRED)
# An end-to-end test executable: e2e/NAME.cpp driving the built program, with its
# pictures, through the X session helper.
function(tovalo_e2e_executable name)
    add_executable(${name} e2e/${name}.cpp e2e/x_session.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    target_link_libraries(${name} PRIVATE X11::X11 X11::Xtst GTest::gtest_main tovalo_warnings)
    target_compile_definitions(${name} PRIVATE
        TOVALO_BINARY="$<TARGET_FILE:tovalo>"
        TOVALO_ASSETS="${CMAKE_BINARY_DIR}/assets")
    add_dependencies(${name} tovalo)
endfunction()

tovalo_e2e_executable(window_e2e_test)
target_link_libraries(window_e2e_test PRIVATE tovalo_core)
target_compile_definitions(window_e2e_test PRIVATE
    TOVALO_ARCHIVE="${CMAKE_BINARY_DIR}/dist/${TOVALO_ARCHIVE_NAME}.tar.gz")
# The archive that `make dist` makes, made first for the test that unpacks it.
add_test(NAME Archive.Make COMMAND ${CMAKE_CPACK_COMMAND} -G TGZ --config
         ${CMAKE_BINARY_DIR}/CPackConfig.cmake WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(Archive.Make PROPERTIES FIXTURES_SETUP archive LABELS e2e)
gtest_discover_tests(window_e2e_test DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS e2e TIMEOUT 120 FIXTURES_REQUIRED archive)
tovalo_e2e_executable(desktop_e2e_test)
gtest_discover_tests(desktop_e2e_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS e2e TIMEOUT 120)
# Start at login from the note's menu, and the entry it writes run by gio launch.
tovalo_e2e_executable(login_start_e2e_test)
target_link_libraries(login_start_e2e_test PRIVATE tovalo_core)
gtest_discover_tests(login_start_e2e_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS e2e TIMEOUT 180)
# Wayland sessions (Weston, KWin, Mutter), the program on their XWayland.
tovalo_e2e_executable(wayland_e2e_test)
gtest_discover_tests(wayland_e2e_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS e2e TIMEOUT 120)
# Other accounts sharing the program's folder: two accounts, a 1777 and an open
# folder, a planted qt.conf and a planted plugin.
qt_add_plugin(marker_plugin SHARED CLASS_NAME MarkerPlugin)
target_sources(marker_plugin PRIVATE e2e/marker_plugin/marker_plugin.cpp
                                     e2e/marker_plugin/marker_plugin.h)
target_link_libraries(marker_plugin PRIVATE Qt6::Gui)
set_target_properties(marker_plugin PROPERTIES LIBRARY_OUTPUT_DIRECTORY
                      ${CMAKE_CURRENT_BINARY_DIR}/marker_plugin)
tovalo_e2e_executable(neighbours_e2e_test)
target_compile_definitions(neighbours_e2e_test PRIVATE
    MARKER_PLUGIN="$<TARGET_FILE:marker_plugin>"
    QT_PLUGINS="${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
add_dependencies(neighbours_e2e_test marker_plugin)
gtest_discover_tests(neighbours_e2e_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS e2e TIMEOUT 120)
# The Windows program under Wine, from its archive (make test passes the paths).
tovalo_e2e_executable(windows_app_e2e_test)
# Libraries come from the system only, wherever the program is started from and
# wherever its archive is unpacked.
add_test(NAME Program.TakesNoLibraryFromTheWorkingFolderOrBesideItself
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/library_search_test.sh $<TARGET_FILE:tovalo>
            ${CMAKE_BINARY_DIR}/dist/${TOVALO_ARCHIVE_NAME}.tar.gz)
set_tests_properties(Program.TakesNoLibraryFromTheWorkingFolderOrBesideItself
    PROPERTIES LABELS e2e TIMEOUT 60 FIXTURES_REQUIRED archive)

# The accessibility tree of the real program over AT-SPI, as a screen reader
# reads it. Debian's python3 holds pyatspi, whatever python3 comes first on PATH.
add_test(NAME Accessibility.AScreenReaderReadsAndWorksThePanel
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/accessibility_e2e.py
            $<TARGET_FILE:tovalo> ${CMAKE_BINARY_DIR}/assets)
set_tests_properties(Accessibility.AScreenReaderReadsAndWorksThePanel
    PROPERTIES LABELS e2e TIMEOUT 120)
# Two computers kept in step by the real Syncthing, a note on each of two X servers.
tovalo_e2e_executable(sync_e2e_test)
target_link_libraries(sync_e2e_test PRIVATE tovalo_core)
gtest_discover_tests(sync_e2e_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS e2e TIMEOUT 180)
