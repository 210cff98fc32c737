# Devnodes, the devnode cache, the devnode manager, the print utility, port data and the USB devices
# over a fake device tree.
kv_add_gtest(NAME kv_usb_devices_tests LABEL devices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UsbDevicesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PrintUtilTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegUtilTest.cpp
  LIBS kv_devices kv_fake_device_tree)
kv_add_gtest(NAME kv_usb_filter_tests LABEL devices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UsbFilterTest.cpp
  LIBS kv_devices kv_fake_device_tree)
