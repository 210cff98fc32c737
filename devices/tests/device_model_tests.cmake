# Tests of the device model shared by every device class.
kv_add_gtest(NAME kv_device_model_tests LABEL devices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceModelTest.cpp
  LIBS kv_devices)
