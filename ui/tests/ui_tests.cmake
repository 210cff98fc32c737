# Tests of the user-interface library (label ui): the rules and helpers as unit tests, and the real
# library driven screen by screen by a test host under Xvfb, with screenshots kept in
# <build>/ui/screenshots.
kv_add_gtest(NAME ui_unit_tests LABEL ui
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/DeviceRowsTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/KvDialogStringsTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/UIHelperTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/DeviceRows.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/TessaroUI.rc
  LIBS kv_mfcui kv_mfc kv_utils kv_logging kv_winapi)
kv_add_native_test(NAME ui_strings_generator LABEL ui TIMEOUT 120
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_gen_strings_rc.py
    ${CMAKE_CURRENT_SOURCE_DIR}/resources ${CMAKE_RC_COMPILER})

if(TARGET ui_unit_tests)
  target_include_directories(ui_unit_tests PRIVATE ${KV_UI_GEN})

  # Tests that make real windows run with an X server of their own.
  add_executable(ui_window_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/DialogSafetyTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/TessaroUI.rc)
  target_include_directories(ui_window_tests PRIVATE ${KV_UI_GEN})
  target_link_libraries(ui_window_tests PRIVATE kv_mfcui kv_mfc kv_utils kv_logging kv_winapi GTest::gtest_main)
  kv_add_native_test(NAME ui_window_tests LABEL ui TIMEOUT 300
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/with_xvfb.py
      ${CMAKE_CURRENT_BINARY_DIR}/wineprefix-window-tests $<TARGET_FILE:ui_window_tests>)

  add_executable(ui_test_host
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/UiTestHost.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/FakeProgram.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/FakeColleagueBase.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/WindowDriver.cpp)
  target_link_libraries(ui_test_host PRIVATE kv_utils kv_logging kv_winapi comctl32 user32 gdi32 advapi32)
  kv_wide_entry(ui_test_host)
  add_dependencies(ui_test_host UnitRefreshUI)

  add_executable(ui_program_driver WIN32
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/UiProgramDriver.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/WindowDriver.cpp)
  target_link_libraries(ui_program_driver PRIVATE comctl32 user32 gdi32)
  kv_wide_entry(ui_program_driver)

  # The program itself loads the library beside it and a driver works its screens from outside.
  kv_add_native_test(NAME ui_program_seam LABEL ui TIMEOUT 400
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/program_with_ui.py
      $<TARGET_FILE:UnitRefresh> $<TARGET_FILE:UnitRefreshUI> $<TARGET_FILE:ui_program_driver>
      ${CMAKE_CURRENT_BINARY_DIR}/program-runs
    RESOURCE_LOCK UnitRefreshInstance)

  # Three groups of screens, each with an X server of its own, so that they may run side by side.
  function(kv_ui_screens name)
    kv_add_native_test(NAME ui_screens_${name} LABEL ui TIMEOUT 300
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_ui_screens.py
        $<TARGET_FILE:ui_test_host> $<TARGET_FILE:UnitRefreshUI> ${CMAKE_CURRENT_BINARY_DIR}/screenshots ${ARGN})
  endfunction()
  kv_ui_screens(main seam main-statuses main-many-rows pseudo)
  kv_ui_screens(dialogs startup startup-cancel startup-schedule-fails progress message-en message-ar)
  kv_ui_screens(run run run-two-failures run-two-failures-de)
  # These read or write the testing switches of the current user: never at the same time.
  set_tests_properties(ui_unit_tests ui_screens_dialogs ui_screens_run PROPERTIES RESOURCE_LOCK kv_ui_testing_switches)
endif()
