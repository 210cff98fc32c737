kv_add_gtest(NAME kv_databinding_tests LABEL schemas
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ValueParsersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormattersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SchemaInfoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DomBehaviourTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlDocumentTest.cpp
  LIBS kv_databinding)

# The input screen and the value parsers both read XML white space: compiled as one batch, the
# helper's name must name one function.
kv_add_batch_check(NAME kv_databinding_batch_check LIBRARY kv_databinding
  SOURCES ${PROJECT_SOURCE_DIR}/platform/databinding/InputScreen.cpp
          ${PROJECT_SOURCE_DIR}/platform/databinding/ValueParsers.cpp
  HELPERS altova::IsSpace)
