# UnitRefresh.exe in normal mode between network namespaces made by the test (root and iproute2;
# skipped without them): simulated printers found by WS-Discovery multicast and updated. The
# program is UnitRefreshFastClock.exe (made in e2e_tests.cmake) with the headless test UI.
if(KV_BUILD_TESTS)
  kv_add_native_test(NAME e2e_normal_mode_netns LABEL e2e TIMEOUT 240
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/netns/normal_mode_test.py
    ENVIRONMENT "KV_UNITREFRESH_FAST_EXE=$<TARGET_FILE:UnitRefreshFastClock>;KV_TESTUI_DLL=$<TARGET_FILE:kv_testui>"
    RESOURCE_LOCK UnitRefreshInstance)
endif()
