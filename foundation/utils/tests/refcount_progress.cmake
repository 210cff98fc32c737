# Reference counting with the leak report, progress with cancellation, structured-exception
# translation and file version information.
kv_add_gtest(NAME kv_refcount_progress_tests LABEL foundation TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DisposableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgressTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32ExceptionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LeakReportTest.cpp
  LIBS kv_utils kv_logging
  RUN_SERIAL)
if(TARGET kv_refcount_progress_tests)
  add_executable(kv_refcount_leak_helper ${CMAKE_CURRENT_LIST_DIR}/LeakHelper.cpp ${CMAKE_CURRENT_LIST_DIR}/LeakHelper.rc)
  target_link_libraries(kv_refcount_leak_helper PRIVATE kv_utils kv_logging)
  kv_wide_entry(kv_refcount_leak_helper)
  add_dependencies(kv_refcount_progress_tests kv_refcount_leak_helper)
endif()
