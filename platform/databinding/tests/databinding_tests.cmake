kv_add_gtest(NAME kv_databinding_tests LABEL schemas
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ValueParsersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormattersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SchemaInfoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DomBehaviourTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlDocumentTest.cpp
  LIBS kv_databinding)
