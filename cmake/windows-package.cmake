# The Windows release archive (`make windows`): a zip made by CPack with v4convert.exe (the
# window), v4convert-cli.exe, the README and the example data, all in one folder.
set(V4_PACKAGE_FOLDER v4convert-cli-${PROJECT_VERSION}-windows-x86_64)
install(TARGETS v4convert-cli RUNTIME DESTINATION .)
if(TARGET v4convert)
  install(TARGETS v4convert RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME v4convert-cli)
set(CPACK_PACKAGE_FILE_NAME ${V4_PACKAGE_FOLDER})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
include(CPack)
