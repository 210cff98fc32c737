# The window and dialog class layer against real windows (label ui, with the library it serves).
# Windows need a display under Wine: the test runs with an X server of its own.
if(KV_BUILD_TESTS)
  add_executable(kv_mfc_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/WindowClassLayerTest.cpp)
  target_link_libraries(kv_mfc_tests PRIVATE kv_mfc GTest::gtest_main)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  kv_add_native_test(NAME kv_mfc_tests LABEL ui TIMEOUT 300
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/ui/tests/with_xvfb.py
      ${CMAKE_CURRENT_BINARY_DIR}/wineprefix-mfc-tests $<TARGET_FILE:kv_mfc_tests>)
endif()
