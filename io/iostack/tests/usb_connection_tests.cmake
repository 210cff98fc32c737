# The USB connection over named pipes that stand in for the printer's interfaces; a helper program
# holds a channel from a second process.
if(KV_BUILD_TESTS)
  add_executable(kv_usb_channel_holder ${CMAKE_CURRENT_LIST_DIR}/UsbChannelHolder.cpp)
  target_link_libraries(kv_usb_channel_holder PRIVATE kv_iostack kv_httpclient kv_devices shell32)
endif()
kv_add_gtest(NAME kv_usb_connection_tests LABEL io TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UsbConnectionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UsbPipePeer.cpp
  LIBS kv_iostack kv_httpclient kv_devices)
if(KV_BUILD_TESTS)
  add_dependencies(kv_usb_connection_tests kv_usb_channel_holder)
endif()
