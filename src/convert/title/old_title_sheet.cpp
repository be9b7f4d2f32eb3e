#include "convert/title/title_lists.hpp"
#include "convert/title/title_sheet.hpp"
#include "io/record_reader.hpp"
#include "io/text_shape.hpp"

namespace v4 {
namespace {

// The first record of an old title file in cells 1 to n. An absent file (or an empty one, which
// is deleted) gives empty cells.
FieldBuffer ReadFirstRecord(ConversionState& state, std::string_view name, int n) {
  FieldBuffer f;
  std::optional<RecordReader> source = OpenSourceFile(state.dataSetFiles, state.DataSetFile(name));
  ReadRecord(source, n, f);
  return f;
}

// An item with its trailing blanks removed, followed by the field without its leading ones.
std::u16string Joined(std::u16string_view item, std::u16string_view field) {
  return TrimRight(item) + TrimLeft(field);
}

// The field trimmed of blanks, right-justified in `width` characters.
std::u16string Right(std::u16string_view field, std::size_t width) {
  return RightJustify(Trim(field), width);
}

// Six fields from `first` on as a period (year, month, day, year, month, day), each
// left-justified in its width of bytes; the fields are not trimmed first.
void ReadPeriod(TitleItems& items, int item, const FieldBuffer& f, int first) {
  static constexpr std::size_t kWidths[6] = {4, 2, 2, 4, 2, 2};
  for (int part = 0; part < 6; ++part) {
    items(item, part) = LeftJustifyBytes(f[first + part], kWidths[part]);
  }
}

void ReadTitl1(ConversionState& state) {
  TitleItems& t = state.titleItems;
  const FieldBuffer f = ReadFirstRecord(state, "titl1.txt", 28);
  t(0) = Joined(f[1], f[2]);
  t(1) = f[3];
  t(2) = f[4];
  t(12) = f[5];
  t(3) = Joined(f[6], f[7]);
  // Fields 8 and 9 are not used.
  static constexpr std::size_t kWidths[6] = {4, 2, 2, 4, 2, 2};
  for (int part = 0; part < 6; ++part) t(4, part) = Right(f[10 + part], kWidths[part]);
  t(13, 0) = f[16];  // a code of "L1.txt", replaced by its name below
  t(13, 1) = f[17];
  t(14, 0) = f[18];  // a code of "L3.txt"
  t(14, 1) = f[19];
  t(9) = f[20];
  t(10) = f[21];
  t(22) = f[22];
  t(21) = f[23];
  t(15) = f[24];
  t(16) = f[25];
  t(17) = f[26];
  t(18) = f[27];  // a code of "L2.txt"
  t(11) = f[28];
}

void ReadTitl2(ConversionState& state) {
  TitleItems& t = state.titleItems;
  const FieldBuffer f = ReadFirstRecord(state, "titl2.txt", 15);
  t(5) = Joined(f[1], f[2]);
  t(6) = f[3];
  t(7) = f[4];
  // Latitude (item 19) and longitude (item 20): degrees, minutes, seconds.
  static constexpr std::size_t kWidths[3] = {3, 2, 5};
  for (int part = 0; part < 3; ++part) {
    t(19, part) = Right(f[5 + part], kWidths[part]);
    t(20, part) = Right(f[8 + part], kWidths[part]);
  }
  t(23) = f[11];
  t(24) = f[12];
  t(25) = f[13];
  t(26) = f[14];
  t(8) = f[15];
}

void ReadTitl21(ConversionState& state) {
  TitleItems& t = state.titleItems;
  const FieldBuffer f = ReadFirstRecord(state, "titl21.txt", 9);
  t(28) = Joined(f[1], f[2]);
  ReadPeriod(t, 29, f, 3);
  t(30) = IsBlankText(f[9]) ? std::u16string(7, u' ') : f[9];
}

void ReadTitl3(ConversionState& state) {
  TitleItems& t = state.titleItems;
  const FieldBuffer f = ReadFirstRecord(state, "titl3.txt", 11);
  ReadPeriod(t, 68, f, 1);
  for (int k = 7; k <= 11; ++k) t(62 + k) = f[k];  // items 69 to 73
}

void ReadTitl4(ConversionState& state) {
  const FieldBuffer f = ReadFirstRecord(state, "titl4.txt", 6);
  for (int k = 1; k <= 6; ++k) state.titleItems(73 + k) = f[k];
}

void ReadTitl5(ConversionState& state) {
  const FieldBuffer f = ReadFirstRecord(state, "titl5.txt", 30);
  for (int k = 1; k <= 30; ++k) state.titleItems(79 + k) = f[k];
}

void ReadG102(ConversionState& state) {
  const FieldBuffer f = ReadFirstRecord(state, "g102.txt", 5);
  std::u16string& remarks = state.titleItems(27);
  remarks = f[1];
  for (int k = 2; k <= 5; ++k) remarks = Joined(remarks, f[k]);
}

// Replaces the code in `cell` by its name in the list, shaped by `shape`, or by `no_match`.
// False when the list is absent: the codes not yet replaced then stay as they are.
template <class Shape>
bool ReplaceCodeByName(ConversionState& state, std::string_view list_name, std::u16string& cell,
                       Shape shape, std::u16string_view no_match) {
  NameOfCode found = FindNameOfCode(state, list_name, cell, state.DataSetFile("titl1.txt"));
  if (found.listAbsent) return false;
  cell = found.name ? shape(*found.name) : std::u16string(no_match);
  return true;
}

}  // namespace

void ReadOldTitleSheet(ConversionState& state) {
  // Every item is filled anew for each data set; nothing carries over from the one before.
  for (auto& item : state.titleItems.cells) {
    for (std::u16string& cell : item) cell.clear();
  }
  // The old title files are looked up in the data-set folder while nothing else changes it.
  PinnedFolder pinned(state.folderListings, state.dataSetDir);
  ReadTitl1(state);
  ReadTitl2(state);
  ReadTitl21(state);
  ReadTitl3(state);
  ReadTitl4(state);
  ReadTitl5(state);
  ReadG102(state);

  TitleItems& t = state.titleItems;
  auto in_bytes = [](std::size_t width) {
    return [width](const std::u16string& name) { return LeftJustifyBytes(Trim(name), width); };
  };
  auto as_read = [](const std::u16string& name) { return name; };
  // An absent list ends the lookups: the items not yet looked up keep their codes.
  if (!ReplaceCodeByName(state, "L1.txt", t(13, 0), in_bytes(8), u"        ")) return;
  if (!ReplaceCodeByName(state, "L2.txt", t(18), as_read, u"")) return;
  ReplaceCodeByName(state, "L3.txt", t(14, 0), in_bytes(4), u"    ");
}

}  // namespace v4
