# Whole-program tests of UnitRefresh.exe against simulated printers on loopback (127.72.0.0/16).
# UnitRefreshFastClock.exe is the same program with one more unit that compresses its long sleeps,
# so the validation's 30 s polls and its 5-minute minimum time-out run in seconds.
if(KV_BUILD_TESTS)
  add_executable(UnitRefreshFastClock WIN32 ${CMAKE_CURRENT_LIST_DIR}/../WinMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompressedClock.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/CompressedClock.cpp)
  target_link_libraries(UnitRefreshFastClock PRIVATE kv_app)
  kv_wide_entry(UnitRefreshFastClock)
  kv_program_resources(UnitRefreshFastClock)

  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  foreach(_group plain ids screens faults order timeout hostile texts)
    kv_add_native_test(NAME e2e_user_mode_${_group} LABEL e2e
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/whole_program_test.py ${_group}
      ENVIRONMENT "KV_UNITREFRESH_EXE=$<TARGET_FILE:UnitRefresh>;KV_UNITREFRESH_FAST_EXE=$<TARGET_FILE:UnitRefreshFastClock>;KV_TESTUI_DLL=$<TARGET_FILE:kv_testui>;KV_PROGRAM_VERSION=${PROJECT_VERSION}"
      RESOURCE_LOCK UnitRefreshInstance)
  endforeach()
  add_dependencies(UnitRefreshFastClock kv_testui)
endif()

# The driver that works the real user interface of a running program (real-UI runs and scripts/demo).
if(KV_BUILD_TESTS)
  add_executable(e2e_ui_driver ${CMAKE_CURRENT_LIST_DIR}/e2e/UiUpdateDriver.cpp
    ${PROJECT_SOURCE_DIR}/ui/tests/host/WindowDriver.cpp)
  target_link_libraries(e2e_ui_driver PRIVATE comctl32 user32 gdi32)
  kv_wide_entry(e2e_ui_driver)
endif()

if(KV_BUILD_TESTS)
  # The same update with the real user-interface library under an X server of its own, pictures of
  # the main screen after the queries and after the update in e2e-real-ui/program/shots; the main
  # screen is closed while the printers update, which must neither end the program nor the update.
  kv_add_native_test(NAME e2e_real_ui LABEL e2e
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/real_ui_update.py
      --exe $<TARGET_FILE:UnitRefreshFastClock> --ui $<TARGET_FILE:UnitRefreshUI>
      --driver $<TARGET_FILE:e2e_ui_driver> --work ${CMAKE_CURRENT_BINARY_DIR}/e2e-real-ui
      --base 127.72.3.1 --check --own-display --close-during-update
    RESOURCE_LOCK UnitRefreshInstance)
  add_dependencies(e2e_ui_driver UnitRefreshUI UnitRefreshFastClock)
endif()

if(KV_BUILD_TESTS)
  # The program over the fake device tree of the device-manager tests: silent mode with a USB printer
  # whose channels the USB peer relays to a simulated printer.
  add_executable(UnitRefreshUsbTree WIN32 ${CMAKE_CURRENT_LIST_DIR}/../WinMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/e2e/UsbDeviceTree.cpp)
  target_link_libraries(UnitRefreshUsbTree PRIVATE kv_app kv_fake_device_tree GTest::gmock)
  kv_wide_entry(UnitRefreshUsbTree)
  kv_program_resources(UnitRefreshUsbTree)
  kv_add_native_test(NAME e2e_silent_usb LABEL e2e
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/silent_usb_test.py
      $<TARGET_FILE:UnitRefreshUsbTree> $<TARGET_FILE:usbpeer> $<TARGET_FILE:kv_testui>
    RESOURCE_LOCK UnitRefreshInstance)
  add_dependencies(UnitRefreshUsbTree usbpeer kv_testui)
endif()
