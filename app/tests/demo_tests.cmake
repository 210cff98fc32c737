# scripts/demo's command line, and its runner's plain message when an address of its range is busy.
if(KV_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  kv_add_native_test(NAME demo_start LABEL e2e TIMEOUT 300
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/demo_start_test.py)
endif()
