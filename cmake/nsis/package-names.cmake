# Read by CPack for each generator of the Windows release (cmake/windows-package.cmake): the zip
# keeps the name of its folder, the setup program is v4convert-<version>-setup.exe.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "v4convert-${CPACK_PACKAGE_VERSION}-setup")
endif()
