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
