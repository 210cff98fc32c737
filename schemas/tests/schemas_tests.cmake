kv_add_gtest(NAME kv_schemas_tests LABEL schemas
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/VedraTablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VedraDocumentsTest.cpp
  LIBS kv_schemas)
