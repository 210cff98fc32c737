# The shipped files' resources as Windows reads them (version block, icon, manifest), in both builds;
# the i686 files from KV_I686_TREE.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
kv_add_native_test(NAME app_program_resources LABEL app TIMEOUT 60
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/program_resources_test.py
    --version ${PROJECT_VERSION} --company ${KV_COMPANY_NAME} --machine amd64
    $<TARGET_FILE:UnitRefresh> $<TARGET_FILE:UnitRefreshUI>)
kv_add_native_test(NAME app_program_resources_i686 LABEL app TIMEOUT 60
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/program_resources_test.py
    --version ${PROJECT_VERSION} --company ${KV_COMPANY_NAME} --machine i386
    ${KV_I686_TREE}/app/UnitRefresh.exe ${KV_I686_TREE}/app/UnitRefreshUI.dll)
