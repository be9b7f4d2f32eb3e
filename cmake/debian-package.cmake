# The Debian package (`make package`): both programs, stripped, with their manual pages (English
# and Japanese), the menu entry and the icons (data/), and in /usr/share/doc/v4convert the
# README, the copyright file and the Debian changelog (packaging/). `make package-check` runs
# scripts/check-package on it: lintian and the package's contents.
set(V4_DEBIAN_RELEASE 1)
set(V4_DEBIAN_VERSION ${PROJECT_VERSION}-${V4_DEBIAN_RELEASE})

# The changelog's latest entry names the version the package carries.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^v4convert \\(${V4_DEBIAN_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not for version "
                      "${V4_DEBIAN_VERSION}: \"${changelog_head}\"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})

# Documentation larger than a few KiB is kept compressed, as Debian does.
set(V4_DOC_FILES)
foreach(source IN ITEMS "packaging/changelog:changelog.Debian.gz" "README.md:README.md.gz")
  string(REPLACE ":" ";" pair ${source})
  list(GET pair 0 input)
  list(GET pair 1 name)
  set(output ${PROJECT_BINARY_DIR}/doc-files/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc-files
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${input} > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${input}
    VERBATIM)
  list(APPEND V4_DOC_FILES ${output})
endforeach()
add_custom_target(doc_files ALL DEPENDS ${V4_DOC_FILES})
install(FILES ${V4_DOC_FILES} ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian is to pass over, each with its reason (packaging/lintian-overrides).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME v4convert)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME v4convert)
set(CPACK_PACKAGE_VENDOR "v4convert developers")
set(CPACK_PACKAGE_CONTACT "v4convert maintainers <maintainers@v4convert.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${V4_DEBIAN_RELEASE})
# The summary within 80 characters, the long description (CPack puts the summary before it) in
# lines of at most 80.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert old boring-log data sets to version-4 files in place")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "v4convert walks a folder tree (a drive), finds every boring-log data set of\n"
  "the old program version that has not been converted yet, and writes the\n"
  "version-4 files beside the old ones. While it converts the layers it extends\n"
  "the shared version-4 reference data: the soil-name dictionaries and the KS\n"
  "pattern set.\n"
  "\n"
  "v4convert is the window, v4convert-cli the command line, which can also list\n"
  "what a run would convert and write a report of the run as JSON Lines.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages are worked out from the programs. The window's captions are
# Japanese in every locale, so it needs a Japanese font; Qt's own dialogs speak Japanese with
# Qt's translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
