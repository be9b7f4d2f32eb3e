#include "tables/code_list.hpp"

#include <gtest/gtest.h>

#include "io/errors.hpp"
#include "support/test_files.hpp"

namespace v4 {
namespace {

using test::TempDir;

// A lookup's result as text: the name, or "-" when nothing matched.
std::string Found(const std::u16string* name) { return name ? test::Utf8(*name) : "-"; }

TEST(CodeList, FindsTheFirstAndTheLastRecordOfACode) {
  TempDir dir;
  test::WriteCp932(dir / "L4.TXT", "1,砂\n2,礫\n01,細砂\n0,なし\n,空欄\n2.5,半\n");
  CodeList list(SystemFileSystem(), dir / "L4.txt");  // letter case aside
  struct Case {
    double code;
    const char* first;
    const char* last;
  } cases[] = {
      {1, "砂", "細砂"},                                    // codes compare as numbers
      {2, "礫", "礫"},   {2.5, "半", "半"}, {0, "-", "-"},  // 0 is no code of a step's list
      {7, "-", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(list.FirstMatch(c.code)), c.first) << c.code;
    EXPECT_EQ(Found(list.LastMatch(c.code)), c.last) << c.code;
  }
  EXPECT_EQ(list.Names().size(), 6u);
}

TEST(CodeList, LayoutsOfTheOtherLists) {
  TempDir dir;
  test::WriteCp932(dir / "L17.txt", "5,未使用,締まり\n");
  CodeList third_field(SystemFileSystem(), dir / "L17.txt", {.fields = 3, .nameField = 3});
  EXPECT_EQ(Found(third_field.FirstMatch(5)), "締まり");

  // "L8.txt": codes rounded half to even to whole numbers; 0 a code like any other.
  test::WriteCp932(dir / "L8.txt", "2.5,二,x\n0,零,x\n,空欄,x\n3.5,四,x\n");
  CodeList whole(SystemFileSystem(), dir / "L8.txt",
                 {.fields = 3, .code = ListCode::kWholeNumber, .zeroIsACode = true});
  EXPECT_EQ(Found(whole.FirstMatch(2)), "二");
  EXPECT_EQ(Found(whole.FirstMatch(4)), "四");
  EXPECT_EQ(Found(whole.FirstMatch(0)), "零");
  EXPECT_EQ(Found(whole.LastMatch(0)), "空欄");

  // An item list: names only, of the first records; what stands behind them is not read.
  test::WriteCp932(dir / "L9.txt", "1,粘土\n1E999,砂\n3,礫\n");
  CodeList items(SystemFileSystem(), dir / "L9.txt", {.code = ListCode::kNone, .maxRecords = 2});
  EXPECT_EQ(items.Names(), (std::vector<std::u16string>{u"粘土", u"砂"}));
}

TEST(CodeList, IsReadOnlyWhenALookupNeedsIt) {
  TempDir dir;
  CodeList absent(SystemFileSystem(), dir / "l10.txt");
  EXPECT_EQ(absent.FirstMatch(0), nullptr);  // nothing to look up: the list is not needed
  EXPECT_TRUE(test::FailsNaming([&] { absent.LastMatch(12); }, dir / "l10.txt"));
  EXPECT_EQ(test::FailureMessage([&] { ExistingCodeList(SystemFileSystem(), dir / "L1.txt"); }),
            "the code list \"" + (dir / "L1.txt") + "\" is missing");
}

TEST(CodeList, ACodeThatIsNoUsableNumberFailsNamingTheList) {
  TempDir dir;
  test::WriteCp932(dir / "L4.txt", "1,砂\n1E999,礫\n");
  test::WriteCp932(dir / "L8.txt", "1,砂,x\n40000,礫,x\n");
  CodeList number(SystemFileSystem(), dir / "L4.txt");
  EXPECT_TRUE(test::FailsNaming([&] { number.FirstMatch(1); }, dir / "L4.txt", "too large"));
  CodeList whole(SystemFileSystem(), dir / "L8.txt", {.fields = 3, .code = ListCode::kWholeNumber});
  EXPECT_TRUE(test::FailsNaming([&] { whole.Load(); }, dir / "L8.txt", "16-bit"));
}

}  // namespace
}  // namespace v4
