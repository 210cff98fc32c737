# Tests of the device connections. The factory, addressing, the certificate pins, the test double and
# the cancel path over a stand-in driver run alone; the raw TCP connection runs against native
# loopback peers (127.0.7.1) that its driver starts, and the secure one against its HTTPS printer
# on ::1.
kv_add_gtest(NAME kv_iostack_tests LABEL io TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CancelledRequestTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CertificatePinStoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IoFactoryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetworkAddressTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StubConnectionTest.cpp
  LIBS kv_iostack kv_httpclient kv_devices)

# The raw TCP connection against native peers, and the certificate pin of an HTTPS printer on ::1:
# built like a GoogleTest program, run by its driver.
add_executable(kv_iostack_peer_tests ${CMAKE_CURRENT_LIST_DIR}/RawTcpPeerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecurePinPeerTest.cpp)
target_link_libraries(kv_iostack_peer_tests PRIVATE kv_iostack kv_httpclient kv_devices GTest::gtest_main)
kv_add_native_test(NAME kv_iostack_peer_tests LABEL io TIMEOUT 300
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/iostack_peers.py $<TARGET_FILE:kv_iostack_peer_tests>)
