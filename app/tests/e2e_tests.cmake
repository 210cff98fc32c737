# Whole-program tests of UnitRefresh.exe against simulated printers on loopback (127.72.0.0/16).
# UnitRefreshFastClock.exe is the same program with one more unit that compresses its long sleeps,
# so the validation's 30 s polls and its 5-minute minimum time-out run in seconds.
if(KV_BUILD_TESTS)
  add_executable(UnitRefreshFastClock WIN32 ${CMAKE_CURRENT_LIST_DIR}/../WinMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/e2e/CompressedClock.cpp)
  target_link_libraries(UnitRefreshFastClock PRIVATE kv_app)
  kv_wide_entry(UnitRefreshFastClock)

  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  foreach(_group plain ids)
    kv_add_native_test(NAME e2e_user_mode_${_group} LABEL e2e
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/whole_program_test.py ${_group}
      ENVIRONMENT "KV_UNITREFRESH_EXE=$<TARGET_FILE:UnitRefresh>;KV_UNITREFRESH_FAST_EXE=$<TARGET_FILE:UnitRefreshFastClock>;KV_TESTUI_DLL=$<TARGET_FILE:kv_testui>"
      RESOURCE_LOCK UnitRefreshInstance)
  endforeach()
  add_dependencies(UnitRefreshFastClock kv_testui)
endif()
