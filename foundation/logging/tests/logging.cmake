# Trace logging tests: golden files written from registry settings, function traces, bad settings,
# the settings poll and the line counter on scripted clocks, and a second process that holds the log file.
kv_add_gtest(NAME kv_logging_tests LABEL foundation
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LogFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogFunctionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogBadSettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogMonitorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogClockTest.cpp
  LIBS kv_logging kv_utils
  RUN_SERIAL)
if(TARGET kv_logging_tests)
  add_executable(kv_logging_file_holder ${CMAKE_CURRENT_LIST_DIR}/FileHolder.cpp)
  kv_wide_entry(kv_logging_file_holder)
  add_library(kv_logging_test_monitor SHARED ${CMAKE_CURRENT_LIST_DIR}/MonitorServer.cpp)
  set_target_properties(kv_logging_test_monitor PROPERTIES PREFIX "")
  target_link_libraries(kv_logging_test_monitor PRIVATE ole32 oleaut32 uuid)
  add_dependencies(kv_logging_tests kv_logging_file_holder kv_logging_test_monitor)
endif()
