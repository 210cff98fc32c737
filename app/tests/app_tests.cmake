# Tests of the update application: command framework, device list, update configuration and update
# log in-process (the log also appended to by two processes at once), the update run against
# simulated printers on 127.72.5.16/28 (started once for the label by a CTest fixture), and
# whole-program runs of UnitRefresh.exe with the headless test UI.
kv_add_gtest(NAME kv_app_tests LABEL app
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CommandFrameworkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompressedClock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompressedClockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameworkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateConfigurationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateRunTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateTransferTest.cpp
    ${PROJECT_SOURCE_DIR}/config/tests/ConfigTestSupport.cpp
  LIBS kv_app ws2_32
  ENVIRONMENT "KV_TESTUI_DLL=$<TARGET_FILE:kv_testui>;KV_APP_FLEET_RECORDS=${CMAKE_CURRENT_BINARY_DIR}/app_fleet_records;KV_APP_LOG_WRITER=$<TARGET_FILE:kv_app_log_writer>")
if(TARGET kv_app_tests)
  # One of the processes that append to one update log at the same time (UpdateRunTest.cpp).
  add_executable(kv_app_log_writer ${CMAKE_CURRENT_LIST_DIR}/UpdateLogWriter.cpp)
  target_link_libraries(kv_app_log_writer PRIVATE kv_app)
  kv_wide_entry(kv_app_log_writer)
  add_dependencies(kv_app_tests kv_testui kv_app_log_writer)
  set(_app_fleet_records ${CMAKE_CURRENT_BINARY_DIR}/app_fleet_records)
  file(MAKE_DIRECTORY ${_app_fleet_records})
  kv_add_fleet_fixture(NAME app_fleet SCENARIO ${CMAKE_CURRENT_LIST_DIR}/update_fleet.json LABEL app
    ARGS --record-dir ${_app_fleet_records})
  set_tests_properties(kv_app_tests PROPERTIES FIXTURES_REQUIRED kv_app_fleet)
endif()

# The side-by-side look-ups of the device list and the mediator's printer search against the
# device-manager tests' discovery library and fake device tree.
kv_add_gtest(NAME kv_app_lookup_tests LABEL app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddressLookupsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DeviceSearchTest.cpp
          ${PROJECT_SOURCE_DIR}/devices/tests/FakeDiscoveryLibrary.cpp
          ${PROJECT_SOURCE_DIR}/devices/tests/NetworkTestSupport.cpp
  LIBS kv_app kv_fake_device_tree)

if(KV_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  kv_add_native_test(NAME app_program_runs LABEL app
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/program_runs.py
    ENVIRONMENT "KV_UNITREFRESH_EXE=$<TARGET_FILE:UnitRefresh>;KV_TESTUI_DLL=$<TARGET_FILE:kv_testui>;KV_BROKENUI_DLL=$<TARGET_FILE:kv_testui_broken>")
  # The program's single-instance mutex is per Wine prefix: whole-program runs never overlap.
  set_tests_properties(app_program_runs PROPERTIES RESOURCE_LOCK UnitRefreshInstance)
  add_dependencies(UnitRefresh kv_testui kv_testui_broken)
endif()
