# Tests of the device document layer: the generated tables, enumerations, factories, the document
# cache and the readers over a disk-cache stand-in, and the disk cache's layout on the file system
# run alone; the whole layer with the real HTTP client runs through vedraquery against simulated
# printers (127.69.0.0/16, HTTP port 18080).
kv_add_gtest(NAME kv_documents_tests LABEL documents TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentsTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SchemaEnumerationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FactoriesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocumentCacheTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProductInfoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProductStatusTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlFileCacheTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceUriTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManifestTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopbackPrinter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JobsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RequestTargetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CapabilitiesTest.cpp
    ${PROJECT_SOURCE_DIR}/foundation/utils/tests/UtilsTestSupport.cpp
  LIBS kv_documents ws2_32)
if(TARGET kv_documents_tests)
  target_compile_definitions(kv_documents_tests PRIVATE KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
endif()

# The job wait's lines in a log file of the program's own: its settings must be in place before the
# first line of any module is written.
kv_add_gtest(NAME kv_documents_log_tests LABEL documents TIMEOUT 120 RUN_SERIAL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentsTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JobLogTest.cpp
    ${PROJECT_SOURCE_DIR}/foundation/utils/tests/UtilsTestSupport.cpp
  LIBS kv_documents)
if(TARGET kv_documents_log_tests)
  target_compile_definitions(kv_documents_log_tests PRIVATE KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
endif()

# The fetch and payload templates' trace lines under their header's own settings, in a Wine prefix of
# its own (the settings are in the registry).
kv_add_gtest(NAME kv_documents_header_trace_tests LABEL documents TIMEOUT 120
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentsTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProductConfigTraceTest.cpp
  LIBS kv_documents
  ENVIRONMENT KV_WINEPREFIX=${CMAKE_BINARY_DIR}/documents-header-trace-wineprefix)
if(TARGET kv_documents_header_trace_tests)
  target_compile_definitions(kv_documents_header_trace_tests PRIVATE KV_DOCUMENTS_GOLDEN=L"Z:${CMAKE_CURRENT_LIST_DIR}/golden/")
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
kv_add_native_test(NAME documents_vedraquery LABEL documents TIMEOUT 300
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/vedraquery_printers.py $<TARGET_FILE:vedraquery>)
kv_add_native_test(NAME documents_docgen LABEL documents TIMEOUT 60
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_docgen.py)
