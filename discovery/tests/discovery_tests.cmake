# Tests of the discovery library. The in-process tests run on loopback only; the system API road
# runs against a fake wsdapi.dll built here; the multicast searches run in network namespaces made
# by discovery_netns_test.py (simulated printers, Debian's wsdd, a tshark capture).
set(_kv_disco_tests ${CMAKE_CURRENT_LIST_DIR})

kv_add_gtest(NAME kv_discovery_tests LABEL discovery TIMEOUT 240
  SOURCES
    ${_kv_disco_tests}/DiscoveryTestSupport.cpp
    ${_kv_disco_tests}/VendorExtensionParsersTest.cpp
    ${_kv_disco_tests}/WSDSessionTest.cpp
    ${_kv_disco_tests}/MessageFuzzTest.cpp
    ${_kv_disco_tests}/DiscoveryServerTest.cpp
    ${_kv_disco_tests}/DiscoveredDeviceTest.cpp
  LIBS kv_discovery
  # Wine's wsdapi.dll loads but its provider is a stub: turned off, the library takes its own road.
  ENVIRONMENT "KV_WINEDLLOVERRIDES=wsdapi=")

# The search client that discovery_netns_test.py runs under Wine inside the client namespace.
if(KV_BUILD_TESTS)
  add_executable(kv_discovery_search ${_kv_disco_tests}/DiscoverySearchTool.cpp)
  target_link_libraries(kv_discovery_search PRIVATE kv_discovery)
  kv_wide_entry(kv_discovery_search)
endif()

# Searches between network namespaces made by the test (root and iproute2; skipped without them).
kv_add_native_test(NAME discovery_netns_test LABEL discovery TIMEOUT 300
  COMMAND python3 ${_kv_disco_tests}/discovery_netns_test.py)

# The system API road against a fake provider: the test program and the fake wsdapi.dll share a
# folder of their own, and Wine is told to take the DLL from there (native) instead of its stub.
if(KV_BUILD_TESTS)
  set(_kv_fake_wsd_dir ${CMAKE_CURRENT_BINARY_DIR}/fakewsd)
  add_library(kv_fake_wsdapi SHARED ${_kv_disco_tests}/fakewsd/FakeWsdProvider.cpp)
  set_target_properties(kv_fake_wsdapi PROPERTIES OUTPUT_NAME wsdapi PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${_kv_fake_wsd_dir})
  target_link_libraries(kv_fake_wsdapi PRIVATE uuid)
  kv_add_gtest(NAME kv_discovery_wsdapi_tests LABEL discovery TIMEOUT 120
    SOURCES ${_kv_disco_tests}/fakewsd/SystemApiRoadTest.cpp
    LIBS kv_discovery
    WORKING_DIRECTORY ${_kv_fake_wsd_dir}
    ENVIRONMENT "KV_WINEDLLOVERRIDES=wsdapi=n")
  set_target_properties(kv_discovery_wsdapi_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_kv_fake_wsd_dir})
  add_dependencies(kv_discovery_wsdapi_tests kv_fake_wsdapi)
endif()

# The SOAP-over-UDP searches and the session both tell IPv6 addresses from IPv4 ones: compiled as
# one batch, the helper's name must name one function.
kv_add_batch_check(NAME kv_discovery_batch_check LIBRARY kv_discovery
  SOURCES ${PROJECT_SOURCE_DIR}/discovery/DiscoveryServerXpWSD.cpp ${PROJECT_SOURCE_DIR}/discovery/WSDSession.cpp
  HELPERS KvDiscovery::IsIPv6Text)
