kv_add_gtest(NAME kv_schemas_tests LABEL schemas
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/VedraTablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VedraDocumentsTest.cpp
  LIBS kv_schemas)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
kv_add_native_test(NAME schemagen_tests LABEL schemas
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_schemagen.py)
