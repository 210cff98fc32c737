# The main and message dialogs in German, Japanese, Arabic and Hebrew (longer words, other scripts,
# right to left): translated, mirrored where they should be, every text within its control. Read
# after ui_tests.cmake, which makes the test host and kv_ui_screens.
if(TARGET ui_test_host)
  target_sources(ui_test_host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/TextFit.cpp)
  kv_ui_screens(languages lang-de lang-ja)
  # Right-to-left screens in a dialog font that holds Arabic and Hebrew, so that Wine shapes them.
  kv_ui_screens(languages_rtl lang-ar lang-he)
  set_property(TEST ui_screens_languages_rtl APPEND PROPERTY ENVIRONMENT "KV_UI_DIALOG_FONT=DejaVu Sans Condensed")
endif()
