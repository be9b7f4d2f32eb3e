# The Windows release (`make windows`), made by CPack from what is installed here (the programs
# v4convert.exe and v4convert-cli.exe, the README and the example data, all in one folder):
#   - a zip, v4convert-cli-<version>-windows-x86_64.zip, for those who want no installer;
#   - the setup program v4convert-<version>-setup.exe (NSIS, cmake/nsis/NSIS.template.in), which
#     installs per user under %LOCALAPPDATA%\Programs\v4convert without administrator rights.
set(V4_PACKAGE_FOLDER v4convert-cli-${PROJECT_VERSION}-windows-x86_64)
install(TARGETS v4convert-cli RUNTIME DESTINATION .)
if(TARGET v4convert)
  install(TARGETS v4convert RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)

set(CPACK_GENERATOR ZIP)
# Debian's nsis package (scripts/bootstrap --windows) brings makensis.
find_program(V4_MAKENSIS makensis)
if(V4_MAKENSIS)
  list(APPEND CPACK_GENERATOR NSIS)
else()
  message(WARNING "makensis not found (scripts/bootstrap --windows installs it): no setup program")
endif()
set(CPACK_PACKAGE_NAME v4convert-cli)
set(CPACK_PACKAGE_VENDOR "v4convert developers")
set(CPACK_PACKAGE_FILE_NAME ${V4_PACKAGE_FOLDER})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

# The setup program's name and what it registers; its file name is set per generator.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/nsis/package-names.cmake)
set(CPACK_NSIS_PACKAGE_NAME v4convert)
set(CPACK_NSIS_DISPLAY_NAME v4convert)
set(CPACK_PACKAGE_INSTALL_DIRECTORY v4convert)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY v4convert)
set(CPACK_NSIS_MUI_ICON ${V4_ICON_ICO})
set(CPACK_NSIS_MUI_UNIICON ${V4_ICON_ICO})
set(CPACK_NSIS_EXECUTABLE ${V4_MAKENSIS})
# The template of its script.
list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)
include(CPack)
