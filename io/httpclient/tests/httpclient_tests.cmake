# Tests of the HTTP client: content buffers, parameters, the wire form over the test double and the
# time-out guard run alone; the exchange against real loopback peers (a scripted server, Apache
# httpd, the scripted server behind TLS, on 127.0.7.2-5) runs through its driver.
# The expected Digest auth-int response, computed with Python's hashlib.
set(KV_AUTH_INT_VECTOR ${CMAKE_CURRENT_BINARY_DIR}/io_tests/AuthIntVector.h)
add_custom_command(OUTPUT ${KV_AUTH_INT_VECTOR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/io_tests
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/auth_int_vector.py ${KV_AUTH_INT_VECTOR}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/auth_int_vector.py
  COMMENT "Computing the Digest auth-int vector with hashlib")

kv_add_gtest(NAME kv_httpclient_tests LABEL io TIMEOUT 120
  SOURCES
    ${KV_AUTH_INT_VECTOR}
    ${CMAKE_CURRENT_LIST_DIR}/ContentBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NavigateParamsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClientOverStubTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScopedTimeoutsTest.cpp
  LIBS kv_httpclient kv_iostack kv_devices)
if(TARGET kv_httpclient_tests)
  target_include_directories(kv_httpclient_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/io_tests)
endif()

# The exchange against real peers: built like a GoogleTest program, run by its driver.
add_executable(kv_httpclient_peer_tests ${CMAKE_CURRENT_LIST_DIR}/HttpPeerTest.cpp)
target_link_libraries(kv_httpclient_peer_tests PRIVATE kv_httpclient kv_iostack kv_devices GTest::gtest_main)
kv_add_native_test(NAME kv_httpclient_peer_tests LABEL io TIMEOUT 300
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/http_peers.py $<TARGET_FILE:kv_httpclient_peer_tests>)

# The trace with logging switched on, in a Wine prefix of its own (the settings are in the registry).
add_executable(kv_io_trace_tests ${CMAKE_CURRENT_LIST_DIR}/HttpTraceTest.cpp)
target_link_libraries(kv_io_trace_tests PRIVATE kv_httpclient kv_iostack kv_devices GTest::gtest_main)
kv_add_native_test(NAME kv_io_trace_tests LABEL io TIMEOUT 300
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/trace_peers.py $<TARGET_FILE:kv_io_trace_tests>)
