# The test suites of the Windows build, cross-built and run under Wine.
# GoogleTest is built here from the sources Debian ships (package
# googletest), with the cross compiler: there is no mingw package of it.
set(TRMX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
# GoogleTest builds with its own warnings, not with ours.
get_directory_property(trmx_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TRMX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${trmx_options}")
# (GoogleTest names its targets GTest::gtest and GTest::gtest_main itself.)

# One test program per suite, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR);
# the tests of a suite are not discovered one by one, which would start Wine
# at build time. `filter`: tests left out on Windows, with the reason at the call.
function(trmx_windows_suite name label)
  cmake_parse_arguments(PARSE_ARGV 2 suite "" "FILTER" "SOURCES;LIBRARIES")
  add_executable(${name} ${suite_SOURCES})
  target_link_libraries(${name} PRIVATE ${suite_LIBRARIES} GTest::gtest_main)
  set(arguments)
  if(suite_FILTER)
    set(arguments --gtest_filter=-${suite_FILTER})
  endif()
  add_test(NAME ${label} COMMAND ${name} ${arguments})
  set_tests_properties(${label} PROPERTIES LABELS ${label})
endfunction()

# Suites that need no serial line.
trmx_windows_suite(trmx_res_tests res
  SOURCES res/templates_test.cpp res/lists_test.cpp res/commands_test.cpp res/icon_test.cpp res/utf8_check.cpp
  LIBRARIES trmx_res)
target_include_directories(trmx_res_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/res)

trmx_windows_suite(trmx_toolkit_tests toolkit
  SOURCES toolkit/controls_test.cpp toolkit/text_test.cpp toolkit/transfer_progress_test.cpp
  LIBRARIES trmx_toolkit)

trmx_windows_suite(trmx_platform_tests platform
  SOURCES platform/sha256_test.cpp
  LIBRARIES trmx_platform)

# The records of a run (--report, --log): the files as Windows opens them
# (binary, appended by the system), from several threads.
trmx_windows_suite(trmx_records_tests cli
  SOURCES cli/job_records_test.cpp
  LIBRARIES trmx_cli trmx_json)

# Suites on a real line: the Win32 port on a pty that tests/support/pty_broker.py
# makes on the Linux side and names as a COM port of the Wine prefix
# (pty_peer_win32.cpp). The tests of the POSIX port itself (serial_port_test,
# line_settings_test: termios, descriptors, flock) and of the program's start
# (app: setenv of TRMX_COMn) are Linux-only.
# The shared test support in the same five parts as on Linux: the pty's far
# end (here through the broker's socket), the hand-moved clock, a link with
# its port, the pages in a host window of their own, and the main window
# under the application object.
add_library(trmx_test_pty STATIC support/pty_peer_win32.cpp support/eventually.cpp support/scripted_peer.cpp
                                 support/flash_unit.cpp)
target_link_libraries(trmx_test_pty PUBLIC Threads::Threads ws2_32)
target_include_directories(trmx_test_pty PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(trmx_test_clock STATIC support/manual_clock.cpp)
target_link_libraries(trmx_test_clock PUBLIC trmx_platform)
target_include_directories(trmx_test_clock PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(trmx_test_link STATIC support/link_fixture.cpp)
target_link_libraries(trmx_test_link PUBLIC trmx_link trmx_test_pty trmx_test_clock GTest::gtest)
add_library(trmx_test_pages STATIC support/page_fixture.cpp)
target_link_libraries(trmx_test_pages PUBLIC trmx_pages trmx_test_link)
add_library(trmx_test_support STATIC support/window_fixture.cpp)
target_link_libraries(trmx_test_support PUBLIC trmx_app trmx_test_pages)

# The tcp:// tests reach a unit behind ser2net that the Windows stage starts
# (TRMX_SER2NET_URL).
trmx_windows_suite(trmx_link_tests link
  SOURCES link/serial_link_test.cpp link/line_trace_test.cpp link/serial_port_win32_test.cpp link/usb_ports_test.cpp
          link/transport_test.cpp link/tcp_transport_test.cpp
  LIBRARIES trmx_test_link)
# Left out on Windows: a count of the descriptors in /proc/self/fd (under
# Wine those are Wine's own, which come and go), and a folder named as the
# image (Linux opens it and fails the read: "File Read Error"; Windows cannot
# open a folder as a file: "File Open Error").
trmx_windows_suite(trmx_blocks_tests protocol
  SOURCES blocks/block_fixture.cpp blocks/go_ahead_test.cpp blocks/block_lines_test.cpp blocks/block_files_test.cpp
          blocks/browse_test.cpp
  LIBRARIES trmx_test_pages
  FILTER BlockPages.AFailedReqLeavesAnEmptyReceiveFile)
trmx_windows_suite(trmx_pages_tests pages
  SOURCES pages/command_cycle_test.cpp pages/setting_pages_test.cpp pages/flash_page_test.cpp pages/page_factory_test.cpp
  LIBRARIES trmx_test_pages
  FILTER FlashPage.FileProblemsAreBoxesAndNothingIsSent)
# The main window's own behaviour while a page runs (its execute lock during
# the flash page's pumps).
trmx_windows_suite(trmx_app_tests app
  SOURCES app/pumped_execute_test.cpp
  LIBRARIES trmx_test_support)

# Gives the console program Ctrl+C, Ctrl+Break or the console's closing in
# the middle of a transfer, as the console would (scripts/test-windows-ctrl).
add_executable(trmx_console_event windows/console_event.cpp)
target_link_options(trmx_console_event PRIVATE -municode)
