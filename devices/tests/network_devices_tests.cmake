# Network devices, their records, the discovery adapter, the collections and the device manager.
# The adapter runs against a discovery library of the tests' own (no multicast); the loopback
# tests identify simulated printers over real HTTP (addresses 127.62.15.0/24, port 8080).
set(_kv_netdev_tests ${CMAKE_CURRENT_LIST_DIR})
kv_add_gtest(NAME kv_network_devices_tests LABEL devices
  SOURCES ${_kv_netdev_tests}/FakeDiscoveryLibrary.cpp ${_kv_netdev_tests}/NetworkTestSupport.cpp
          ${_kv_netdev_tests}/DiscoveryAdapterTest.cpp ${_kv_netdev_tests}/NetworkDeviceRecordTest.cpp
          ${_kv_netdev_tests}/DeviceManagerTest.cpp ${_kv_netdev_tests}/SearchDeviceTest.cpp
  LIBS kv_devices kv_fake_device_tree)

kv_add_gtest(NAME kv_network_devices_loopback_tests LABEL devices
  SOURCES ${_kv_netdev_tests}/FakeDiscoveryLibrary.cpp ${_kv_netdev_tests}/NetworkTestSupport.cpp
          ${_kv_netdev_tests}/LoopbackPrintersTest.cpp
  LIBS kv_devices)
if(TARGET kv_network_devices_loopback_tests)
  kv_add_fleet_fixture(NAME network_devices_fleet SCENARIO ${_kv_netdev_tests}/netdev_fleet.json LABEL devices)
  set_tests_properties(kv_network_devices_loopback_tests PROPERTIES FIXTURES_REQUIRED kv_network_devices_fleet)
endif()

kv_add_gtest(NAME kv_wsd_network_devices_tests LABEL devices
  SOURCES ${_kv_netdev_tests}/NetworkTestSupport.cpp ${_kv_netdev_tests}/WSDNetworkDeviceTest.cpp
          ${_kv_netdev_tests}/FunctionDiscoveryTest.cpp ${_kv_netdev_tests}/NetworkDeviceNotificationTest.cpp
  LIBS kv_devices kv_fake_device_tree)

# Installation and removal of network devices' Windows functions over the fake device tree.
kv_add_gtest(NAME kv_network_install_tests LABEL devices
  SOURCES ${_kv_netdev_tests}/NetworkTestSupport.cpp ${_kv_netdev_tests}/NetworkInstallTest.cpp
  LIBS kv_devices kv_fake_device_tree)
# The same on Windows 8.1, in a program of its own (the version is read once per process). Its
# queries by address probe a simulated printer that answers directed probes (127.64.1.0/24, HTTP 80);
# it makes Function Discovery's services in Wine's service manager, so it has a prefix of its own.
kv_add_gtest(NAME kv_network_install81_tests LABEL devices
  SOURCES ${_kv_netdev_tests}/NetworkTestSupport.cpp ${_kv_netdev_tests}/NetworkInstall81Test.cpp
  LIBS kv_devices kv_fake_device_tree
  ENVIRONMENT KV_WINEPREFIX=${CMAKE_BINARY_DIR}/install81-wineprefix)
if(TARGET kv_network_install81_tests)
  kv_add_fleet_fixture(NAME wsd_directed_fleet SCENARIO ${_kv_netdev_tests}/wsd_directed_fleet.json LABEL devices)
  set_tests_properties(kv_network_install81_tests PROPERTIES FIXTURES_REQUIRED kv_wsd_directed_fleet)
endif()
# The scanner devnode through Wine's own SetupAPI and a test INF (it changes the prefix's devices).
kv_add_gtest(NAME kv_scanner_install_wine_tests LABEL devices
  SOURCES ${_kv_netdev_tests}/NetworkTestSupport.cpp ${_kv_netdev_tests}/ScannerInstallWineTest.cpp
  LIBS kv_devices)
