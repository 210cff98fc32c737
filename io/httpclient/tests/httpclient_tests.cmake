# Tests of the HTTP client: content buffers, parameters and the wire form over the test double run
# alone; the exchange against real loopback peers (a scripted server, Apache httpd, openssl
# s_server on 127.0.7.2-5) runs through its driver.
kv_add_gtest(NAME kv_httpclient_tests LABEL io TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ContentBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NavigateParamsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClientOverStubTest.cpp
  LIBS kv_httpclient kv_iostack kv_devices)
