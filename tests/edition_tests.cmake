# The tests of one edition (included by cmake/edition for each edition built): the program's
# windows and dialogs, its resources, the start of the program from outside, the desktop and the
# reader, each on the edition's texts. Targets carry the edition's name; the tests are labelled
# with it.
set(tests ${CMAKE_SOURCE_DIR}/tests)
set(edition_bin ${CMAKE_CURRENT_BINARY_DIR}/tests/bin)
mailvane_test_paths(edition_test_paths ${CMAKE_CURRENT_BINARY_DIR} ${edition_bin})
add_compile_definitions(MAILVANE_VERSION_TEXT="${PROJECT_VERSION}")

# What each of the edition's test executables links besides its own sources.
function(mailvane_edition_executable target)
  add_executable(${target} ${ARGN} ${edition_test_paths} $<TARGET_OBJECTS:mailvane_resources_${edition}>)
  target_link_libraries(${target} PRIVATE mailvane_core_${edition} test_support)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${edition_bin} OUTPUT_NAME ${target})
endfunction()

# One executable (and one CTest test) per layer keeps Wine process starts few. NAME is the test's
# name in every edition; the target carries the edition's.
function(mailvane_test name)
  set(target ${name}_${edition})
  mailvane_edition_executable(${target} ${tests}/support/test_main.cpp ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
  add_dependencies(${target} mvdouble mvdouble_incomplete loadmapi_probe MAILVN32_${edition})
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  # A hung test must not eat the whole CI budget: the slowest takes well under a minute.
  set_tests_properties(${target} PROPERTIES TIMEOUT 240 LABELS ${edition})
endfunction()

mailvane_test(e2e_tests
  ${tests}/e2e/startup_e2e_test.cpp
  ${tests}/e2e/options_e2e_test.cpp
)
mailvane_test(window_tests
  ${tests}/window/in_process.cpp
  ${tests}/window/startup_window_test.cpp
  ${tests}/window/main_window_test.cpp
  ${tests}/window/check_cycle_test.cpp
  ${tests}/window/announce_at_once_test.cpp
  ${tests}/window/zurade_box_test.cpp
  ${tests}/window/sounds_test.cpp
  ${tests}/window/options_dialog_test.cpp
)
mailvane_test(resource_tests
  ${tests}/resources/resources_test.cpp
  ${tests}/resources/version_test.cpp
)
# The version information is read back from the three binaries of the edition's folder.
target_compile_definitions(resource_tests_${edition} PRIVATE MAILVANE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  MAILVANE_VERSION_MINOR=${PROJECT_VERSION_MINOR} MAILVANE_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  MAILVANE_LANGUAGE_ID=0x${MAILVANE_LANGUAGE_ID})
target_link_libraries(resource_tests_${edition} PRIVATE version)
add_dependencies(resource_tests_${edition} store_beside_${edition})

# Stands in for the programs that Mailvane starts; the desktop tests place copies of it.
add_executable(mvrec_${edition} WIN32 ${tests}/desktop/start_recorder.cpp)
set_target_properties(mvrec_${edition} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${edition_bin} OUTPUT_NAME mvrec)
mailvane_test(desktop_tests
  ${tests}/desktop/start_record.cpp
  ${tests}/desktop/launch_test.cpp
  ${tests}/desktop/run_list_test.cpp
  ${tests}/desktop/private_desktop.cpp
  ${tests}/desktop/progman_server.cpp
  ${tests}/desktop/startup_group_test.cpp
)
# Installs itself in the edition's start-up group, wherever a test has put a copy of it.
add_executable(install_probe_${edition} ${tests}/desktop/install_probe.cpp)
target_link_libraries(install_probe_${edition} PRIVATE mailvane_core_${edition} mailvane_base)
set_target_properties(install_probe_${edition} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${edition_bin}
  OUTPUT_NAME install_probe)
add_dependencies(desktop_tests_${edition} mvrec_${edition} install_probe_${edition})

# The message reader on real windows and the real store, and the texts it shows: like the store's
# tests, its main registers MVSTORE.DLL; the program's dialogs come with its resources.
mailvane_edition_executable(reader_tests_${edition}
  ${tests}/store/store_main.cpp
  ${tests}/store/store_fixture.cpp
  ${tests}/store/run_unix.cpp
  ${CMAKE_BINARY_DIR}/tests/store/store_test_paths.cpp
  ${tests}/unit/message_text_test.cpp
  ${tests}/reader/reader_fixture.cpp
  ${tests}/reader/read_walk_test.cpp
  ${tests}/reader/message_actions_test.cpp
  ${tests}/reader/attachments_test.cpp
  ${tests}/reader/read_e2e_test.cpp
  ${tests}/desktop/start_record.cpp
)
set_target_properties(reader_tests_${edition} PROPERTIES OUTPUT_NAME reader_tests)
target_link_libraries(reader_tests_${edition} PRIVATE mvstore_core comdlg32)
add_dependencies(reader_tests_${edition} mvstore MAILVN32_${edition} mvrec_${edition})
add_test(NAME reader_tests_${edition} COMMAND reader_tests_${edition} --gtest_color=no)
set_tests_properties(reader_tests_${edition} PROPERTIES TIMEOUT 240 LABELS ${edition})

# Walks the demo Maildir in the real read box, for scripts/screenshots.sh.
add_executable(show_reader_${edition} ${tests}/reader/show_reader.cpp ${tests}/reader/maildir_logon.cpp
  $<TARGET_OBJECTS:mailvane_resources_${edition}>)
target_link_libraries(show_reader_${edition} PRIVATE mailvane_core_${edition} mailvane_base mvstore_core)
set_target_properties(show_reader_${edition} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${edition_bin}
  OUTPUT_NAME show_reader)
# Pictured as the program shows them, at the screen's DPI.
mailvane_manifest(show_reader_${edition})
add_dependencies(show_reader_${edition} store_beside_${edition})

# make bench: the read box on a large attachment against a plain file copy.
add_executable(reader_bench_${edition} EXCLUDE_FROM_ALL ${tests}/reader/reader_bench.cpp
  ${tests}/reader/maildir_logon.cpp ${tests}/store/bench_support.cpp $<TARGET_OBJECTS:mailvane_resources_${edition}>)
target_link_libraries(reader_bench_${edition} PRIVATE mailvane_core_${edition} mailvane_base mvstore_core)
set_target_properties(reader_bench_${edition} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${edition_bin}
  OUTPUT_NAME reader_bench)
add_dependencies(reader_bench_${edition} store_beside_${edition})

# Shows one dialog template with sample contents, for scripts/screenshots.sh.
add_executable(show_dialog_${edition} ${tests}/resources/show_dialog.cpp $<TARGET_OBJECTS:mailvane_resources_${edition}>)
target_include_directories(show_dialog_${edition} PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(show_dialog_${edition} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${edition_bin}
  OUTPUT_NAME show_dialog)
mailvane_manifest(show_dialog_${edition})
