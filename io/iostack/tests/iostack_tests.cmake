# Tests of the device connections. The factory, addressing and the test double run alone; the raw
# TCP connection runs against native loopback peers (127.0.7.1) that its driver starts.
kv_add_gtest(NAME kv_iostack_tests LABEL io TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/IoFactoryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetworkAddressTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StubConnectionTest.cpp
  LIBS kv_iostack kv_httpclient kv_devices)
