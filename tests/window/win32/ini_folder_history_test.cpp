// The folders used before as the Win32 window keeps them: "window.ini" in the settings folder.

#include "app/window/win32/ini_folder_history.hpp"

#include <gtest/gtest.h>

#include "app/window/folder_history.hpp"
#include "io/path_form.hpp"
#include "support/test_files.hpp"

namespace v4::window::win32 {
namespace {

TEST(IniFolderHistoryStoreTest, KeepsFoldersWholeAcrossStarts) {
  test::TempDir dir;
  const std::string file = dir / "window.ini";
  // Japanese names, one whose second code page 932 byte is "\" (表), a root, a name with "=".
  const std::vector<std::string> folders = {"D:\\現場A\\表層", "E:\\", "C:\\a=b [x]"};
  {
    IniFolderHistoryStore store(SystemFileSystem(), file);
    EXPECT_TRUE(store.Load().empty());  // nothing saved yet
    store.Save(folders);
  }
  IniFolderHistoryStore again(SystemFileSystem(), file);
  EXPECT_EQ(again.Load(), folders);
  EXPECT_FALSE(test::Exists(file + ".partial"));

  // Through the history: the folder used now comes first, once.
  FolderHistory history(again);
  history.Use("E:\\");
  EXPECT_EQ(history.Folders(),
            (std::vector<std::string>{"E:\\", "D:\\現場A\\表層", "C:\\a=b [x]"}));
}

TEST(IniFolderHistoryStoreTest, ReadsOnlyItsOwnSectionAndSurvivesAnUnwritableFolder) {
  test::TempDir dir;
  const std::string file = dir / "window.ini";
  test::WriteBytes(file,
                   "[other]\r\n1=C:\\not\r\n[foldersUsed]\r\n1=C:\\yes\r\nnoise\r\n2=D:\\too\n");
  IniFolderHistoryStore store(SystemFileSystem(), file);
  EXPECT_EQ(store.Load(), (std::vector<std::string>{"C:\\yes", "D:\\too"}));

  // A settings folder that is not there: nothing is kept, and nothing fails.
  IniFolderHistoryStore nowhere(SystemFileSystem(), dir / "gone/window.ini");
  nowhere.Save({"C:\\x"});
  EXPECT_TRUE(nowhere.Load().empty());
}

}  // namespace
}  // namespace v4::window::win32
