# Table tests of the configuration document factories and the helpers' static tables.
kv_add_gtest(NAME kv_confighelpers_tests LABEL confighelpers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigFactoriesTest.cpp
  LIBS kv_confighelpers
  TIMEOUT 120)
