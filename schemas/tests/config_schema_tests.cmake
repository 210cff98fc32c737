# The configuration set: its tables, and its documents loaded from the samples the simulated
# printers serve.
kv_add_gtest(NAME kv_config_schema_tests LABEL schemas
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConfigTablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigDocumentsTest.cpp
  LIBS kv_schemas)
if(TARGET kv_config_schema_tests)
  target_compile_definitions(kv_config_schema_tests PRIVATE
    KV_CONFIG_SAMPLES=L"Z:${PROJECT_SOURCE_DIR}/tools/simprinter/templates/config/")
endif()
