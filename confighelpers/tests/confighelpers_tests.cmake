# Table tests of the configuration document factories, the helpers' static tables and the
# consumables helpers, over the real document cache with a disk-cache stand-in.
kv_add_gtest(NAME kv_confighelpers_tests LABEL confighelpers
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConfigFactoriesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigHelpersTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigDataAdaptorHelperTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColorMapsAndPagesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConsumableConfigDynTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapabilityHelpersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SubscriptionAndUsageTest.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/LoopbackPrinter.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
  LIBS kv_confighelpers ws2_32
  TIMEOUT 120)
if(TARGET kv_confighelpers_tests)
  target_compile_definitions(kv_confighelpers_tests PRIVATE KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
endif()

# The extended-warranty key with trace logging switched on, in a Wine prefix of its own (the
# settings are in the registry).
if(KV_BUILD_TESTS)
  add_executable(kv_confighelpers_trace_tests
    ${CMAKE_CURRENT_LIST_DIR}/WarrantyKeyTraceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigHelpersTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp)
  target_link_libraries(kv_confighelpers_trace_tests PRIVATE kv_confighelpers ws2_32 GTest::gtest_main)
  target_compile_definitions(kv_confighelpers_trace_tests PRIVATE KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
  kv_add_native_test(NAME kv_confighelpers_trace_tests LABEL confighelpers TIMEOUT 300
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/trace_run.py $<TARGET_FILE:kv_confighelpers_trace_tests>)
endif()

# The calibration job document and the calibration state helper over the real document cache and
# the document layer's disk-cache stand-in; the selected patterns go to a loopback printer.
kv_add_gtest(NAME kv_calibration_helper_tests LABEL confighelpers
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationStateHelperTest.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/LoopbackPrinter.cpp
  LIBS kv_confighelpers ws2_32
  TIMEOUT 120)
if(TARGET kv_calibration_helper_tests)
  target_compile_definitions(kv_calibration_helper_tests PRIVATE
    KV_DOCUMENTS_GOLDEN=L"Z:${PROJECT_SOURCE_DIR}/documents/tests/golden/")
endif()

# The network, cloud and web firmware update helpers over the real document cache, a disk-cache
# stand-in with answer sequences and a loopback printer that records the bodies written to it
# (127.69.251.1, a port the system picks); long waits run on the scripted kernel clock.
kv_add_gtest(NAME kv_confighelpers_net_tests LABEL confighelpers TIMEOUT 300
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NetTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebFirmwareUpdateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CloudTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WifiTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetAppsAndConsentTest.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/LoopbackPrinter.cpp
    ${PROJECT_SOURCE_DIR}/foundation/utils/tests/UtilsTestSupport.cpp
  LIBS kv_confighelpers ws2_32)
if(TARGET kv_confighelpers_net_tests)
  target_compile_definitions(kv_confighelpers_net_tests PRIVATE KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
endif()

# The secrets of those helpers at the most detailed log level: a program of its own, with its log
# settings under its own key; it runs alone, as every test that writes trace-log settings does.
kv_add_gtest(NAME kv_confighelpers_secret_log_tests LABEL confighelpers TIMEOUT 120 RUN_SERIAL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NetTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SecretLogTest.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/LoopbackPrinter.cpp
    ${PROJECT_SOURCE_DIR}/foundation/utils/tests/UtilsTestSupport.cpp
  LIBS kv_confighelpers ws2_32)
if(TARGET kv_confighelpers_secret_log_tests)
  target_compile_definitions(kv_confighelpers_secret_log_tests PRIVATE KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
endif()

# The read template's trace lines under its header's own settings, in a Wine prefix of its own (the
# settings are in the registry).
kv_add_gtest(NAME kv_confighelpers_header_trace_tests LABEL confighelpers TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConfigDocumentReadTraceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigHelpersTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/documents/tests/DocumentsTestSupport.cpp
  LIBS kv_confighelpers ws2_32
  ENVIRONMENT KV_WINEPREFIX=${CMAKE_BINARY_DIR}/confighelpers-header-trace-wineprefix)
if(TARGET kv_confighelpers_header_trace_tests)
  target_compile_definitions(kv_confighelpers_header_trace_tests PRIVATE
    KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
endif()
