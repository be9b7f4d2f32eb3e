#pragma once

#include <span>
#include <string_view>

namespace v4 {

// Windows only: the message catalogs of po/, compiled and built into the program, since Windows
// has no gettext to find them beside it (doc/design.md, "The message catalogs"). The source is
// made by the build (cmake/embed-catalogs.cmake).
struct EmbeddedCatalog {
  std::string_view language;  // the catalog's name: "ja"
  std::string_view bytes;     // the compiled ".mo"
};

// Every catalog built in, in the order of their names.
std::span<const EmbeddedCatalog> EmbeddedCatalogs();

}  // namespace v4
