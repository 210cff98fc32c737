# The fake device tree, compiled once for every program that runs over it (it is the slowest file
# of the tests to compile, and eight programs use it).
add_library(kv_fake_device_tree OBJECT ${CMAKE_CURRENT_LIST_DIR}/FakeDeviceTree.cpp)
target_link_libraries(kv_fake_device_tree PUBLIC kv_devices GTest::gmock)
