# Table tests of the configuration document factories and the helpers' static tables.
kv_add_gtest(NAME kv_confighelpers_tests LABEL confighelpers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigFactoriesTest.cpp
  LIBS kv_confighelpers
  TIMEOUT 120)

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
