# Tests of the update application: command framework, device list, update configuration and update
# log in-process, and whole-program runs of UnitRefresh.exe with the headless test UI.
kv_add_gtest(NAME kv_app_tests LABEL app
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CommandFrameworkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameworkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateConfigurationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateTransferTest.cpp
  LIBS kv_app ws2_32)

if(KV_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  kv_add_native_test(NAME app_program_runs LABEL app
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/program_runs.py
    ENVIRONMENT "KV_UNITREFRESH_EXE=$<TARGET_FILE:UnitRefresh>;KV_TESTUI_DLL=$<TARGET_FILE:kv_testui>;KV_BROKENUI_DLL=$<TARGET_FILE:kv_testui_broken>")
  # The program's single-instance mutex is per Wine prefix: whole-program runs never overlap.
  set_tests_properties(app_program_runs PROPERTIES RESOURCE_LOCK UnitRefreshInstance)
  add_dependencies(UnitRefresh kv_testui kv_testui_broken)
endif()
