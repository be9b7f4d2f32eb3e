#include <vector>

#include "convert/title/grid_square_code.hpp"
#include "convert/title/title_lists.hpp"
#include "convert/title/title_sheet.hpp"
#include "io/folder_listing_cache.hpp"
#include "io/numeric_text.hpp"
#include "io/text_writer.hpp"

namespace v4 {
namespace {

// The fields of a new title file, numbered from 1.
class TitleFields {
 public:
  explicit TitleFields(int count) : fields_(static_cast<std::size_t>(count)) {}
  std::u16string& operator[](int field) { return fields_[static_cast<std::size_t>(field - 1)]; }

  // One field per line, the whole file at once.
  void Write(ConversionState& state, std::string_view name) const {
    TextWriter writer(state.dataSetFiles, state.DataSetFile(name));
    for (const std::u16string& field : fields_) writer.WriteLine(field);
    writer.Close();
  }

 private:
  std::vector<std::u16string> fields_;
};

void WriteTitl01(ConversionState& state) {
  TitleItems& t = state.titleItems;
  TitleFields f(23);
  f[1] = t(0);
  f[2] = t(2);
  f[3] = t(1);
  for (int part = 0; part < 6; ++part) f[4 + part] = t(4, part);
  f[10] = t(3);
  for (int part = 0; part < 3; ++part) {
    f[11 + part] = t(19, part);
    f[14 + part] = t(20, part);
  }
  for (int k = 0; k <= 6; ++k) f[17 + k] = t(5 + k);  // items 5 to 11
  f.Write(state, "titl01.txt");
}

// The grid square code of the latitude (item 19) and the longitude (item 20).
std::u16string GridSquareField(ConversionState& state) {
  TitleItems& t = state.titleItems;
  return NamingFile(state.DataSetFile("titl2.txt"), [&] {
    float values[6];
    for (int part = 0; part < 3; ++part) {
      values[part] = ToSingle(TextToNumber(t(19, part)));
      values[3 + part] = ToSingle(TextToNumber(t(20, part)));
    }
    return GridSquareCode(values[0], values[1], values[2], values[3], values[4], values[5]) +
           u"   ";
  });
}

void WriteTitl02(ConversionState& state) {
  // The lists are reference data that must be there; checking all three first keeps a run
  // that fails on one of them from adding records to the others.
  for (std::string_view list : {"L1.txt", "L3.txt", "L2.txt"}) RequireCodeList(state, list);

  TitleItems& t = state.titleItems;
  TitleFields f(41);
  f[1] = t(12);
  for (int part = 0; part < 6; ++part) f[2 + part] = t(29, part);
  f[8] = t(28);
  // Fields 9 to 14 stay empty.
  f[15] = t(21);
  f[16] = t(22);
  f[18] = t(13, 0);
  f[17] = CodeOfName(state, "L1.txt", f[18], ListNameForm::kTrimmed, u"  ");
  f[19] = t(13, 1);
  f[20] = t(23);
  f[22] = t(14, 0);
  f[21] = CodeOfName(state, "L3.txt", f[22], ListNameForm::kAsRead, u" ");
  f[23] = t(14, 1);
  f[24] = t(30);
  f[25] = t(24);
  f[26] = t(25);
  f[27] = t(26);
  f[28] = t(15);
  f[29] = t(16);
  f[30] = t(17);
  f[32] = t(18);
  f[31] = CodeOfName(state, "L2.txt", f[32], ListNameForm::kAsRead, u" ");
  f[33] = t(27);
  for (int k = 0; k < 6; ++k) f[34 + k] = t(74 + k);
  f[40] = GridSquareField(state);
  // Field 41 stays empty.
  f.Write(state, "titl02.txt");
}

void WriteTitl03(ConversionState& state) {
  TitleItems& t = state.titleItems;
  TitleFields f(40);
  for (int part = 0; part < 6; ++part) f[1 + part] = t(68, part);
  for (int k = 0; k < 13; ++k) f[7 + k] = t(94 + k);
  f[20] = t(73);
  f[21] = t(70);
  f[22] = t(71);
  f[23] = t(107);
  f[24] = t(108);
  f[25] = t(72);
  f[26] = t(109);
  f[27] = t(69);
  for (int k = 0; k < 13; ++k) f[28 + k] = t(80 + k);
  f.Write(state, "titl03.txt");
}

}  // namespace

void WriteNewTitleSheet(ConversionState& state) {
  // The new title files are made in the data-set folder while nothing else changes it.
  PinnedFolder pinned(state.folderListings, state.dataSetDir);
  WriteTitl01(state);
  WriteTitl02(state);
  WriteTitl03(state);
}

}  // namespace v4
