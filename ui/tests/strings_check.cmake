# The string tables of every language against English, and as the built library carries them.
kv_add_native_test(NAME ui_strings_check LABEL ui TIMEOUT 60
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/strings_check.py
    ${KV_UI_RES}/strings $<TARGET_FILE:UnitRefreshUI>)
