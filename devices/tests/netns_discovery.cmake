# The device manager's searches with the linked discovery library, between network namespaces made
# by netns_discovery_test.py (root and iproute2; skipped without them): simulated printers with
# their WS-Discovery responder, the driver program under Wine in a client namespace of its own (and
# the netinstall tool's search by MAC).
set(_kv_netns_disco_tests ${CMAKE_CURRENT_LIST_DIR})
if(KV_BUILD_TESTS)
  add_executable(kv_devices_netns_driver ${_kv_netns_disco_tests}/NetnsDiscoveryDriver.cpp)
  target_link_libraries(kv_devices_netns_driver PRIVATE kv_devices)
  kv_wide_entry(kv_devices_netns_driver)
endif()
kv_add_native_test(NAME devices_netns_discovery_test LABEL devices TIMEOUT 720
  COMMAND python3 ${_kv_netns_disco_tests}/netns_discovery_test.py
  ENVIRONMENT "KV_DEVICES_NETNS_DRIVER=$<TARGET_FILE:kv_devices_netns_driver>;KV_NETINSTALL=$<TARGET_FILE:netinstall>")
