#pragma once

#include <string>

#include "convert/title/title_sheet.hpp"
#include "support/test_files.hpp"

namespace v4::test {

// A data set with the three code lists of the title sheets in the new pattern-data directory.
struct TitleFixture : DataSet {
  TitleFixture() {
    WriteList("L1.txt", "1,Ｔ．Ｐ．\n2,Ａ．Ｐ．\n3,仮ＢＭ\n");
    WriteList("L2.txt", "1,ロータリー式油圧フィード型\n2,ロータリー式機械式\n");
    WriteList("L3.txt", "1,北\n2,東\n3,鉛直\n");
  }

  // A list as UTF-8 text, each CR LF a "\n".
  std::string ListText(const std::string& name) const { return ReadCp932(List(name)); }
  std::string Item(int item, int part = 0) { return Utf8(state.titleItems(item, part)); }
  void Convert() {
    ReadOldTitleSheet(state);
    WriteNewTitleSheet(state);
  }
};

}  // namespace v4::test
