#pragma once

#include <string>
#include <vector>

#include "convert/title/title_sheet.hpp"
#include "io/encoding.hpp"
#include "support/test_files.hpp"

namespace v4::test {

// A data set with the three code lists in the new pattern-data directory.
struct TitleFixture {
  TitleFixture() {
    WriteList("L1.txt", "1,Ｔ．Ｐ．\n2,Ａ．Ｐ．\n3,仮ＢＭ\n");
    WriteList("L2.txt", "1,ロータリー式油圧フィード型\n2,ロータリー式機械式\n");
    WriteList("L3.txt", "1,北\n2,東\n3,鉛直\n");
  }

  // Writes a file of the data set (UTF-8 text, each "\n" a CR LF).
  void WriteOld(const std::string& name, const std::string& text) {
    WriteCp932(fx.dataSetDir + "/" + name, text);
  }
  void WriteList(const std::string& name, const std::string& text) {
    WriteCp932(fx.newPatternDir + name, text);
  }
  std::string List(const std::string& name) { return ReadCp932(fx.newPatternDir + name); }
  std::vector<std::string> Lines(const std::string& name) {
    return ReadLines(fx.dataSetDir + "/" + name);
  }
  std::string Item(int item, int part = 0) { return TextToUtf8(fx.state.titleItems(item, part)); }
  void Convert() {
    ReadOldTitleSheet(fx.state);
    WriteNewTitleSheet(fx.state);
  }

  TempDir root;
  StateFixture fx{root};
};

}  // namespace v4::test
