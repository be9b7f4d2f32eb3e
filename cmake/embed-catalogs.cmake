# Writes the C++ source that builds the compiled message catalogs into the Windows programs
# (src/io/embedded_catalogs.hpp): run by the build as
#   cmake -DOUTPUT=<file.cpp> -DCATALOGS=<language>=<file.mo>;… -P embed-catalogs.cmake
# The source is written only when its text changes, so nothing is compiled again without need.
set(arrays "")
set(table "")
foreach(pair IN LISTS CATALOGS)
  string(FIND "${pair}" "=" split)
  string(SUBSTRING "${pair}" 0 ${split} language)
  math(EXPR from "${split} + 1")
  string(SUBSTRING "${pair}" ${from} -1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "embed-catalogs: ${file} is empty")
  endif()
  # Sixteen bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(MAKE_C_IDENTIFIER "${language}" name)
  string(APPEND arrays "constexpr unsigned char kCatalog_${name}[] = {\n    ${bytes}\n};\n")
  string(APPEND table "    {\"${language}\", Bytes(kCatalog_${name}, sizeof kCatalog_${name})},\n")
endforeach()

if(table STREQUAL "")
  set(body "  return {};")
else()
  set(body "  static const EmbeddedCatalog catalogs[] = {\n${table}  };\n  return catalogs;")
endif()
set(text "// Made by cmake/embed-catalogs.cmake from the compiled catalogs of po/; not to be edited.
#include \"io/embedded_catalogs.hpp\"

#include <cstddef>

namespace v4 {
namespace {

${arrays}
std::string_view Bytes(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::span<const EmbeddedCatalog> EmbeddedCatalogs() {
${body}
}

}  // namespace v4
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
