# Devnodes, the devnode cache, the devnode manager and the USB devices over a fake device tree.
kv_add_gtest(NAME kv_usb_devices_tests LABEL devices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FakeDeviceTree.cpp ${CMAKE_CURRENT_LIST_DIR}/UsbDevicesTest.cpp
  LIBS kv_devices)
