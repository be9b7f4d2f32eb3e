#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.hpp"

namespace v4::test {

// The ways someone else gives a file other bytes behind the run's back, after the run read it.
enum class OutsideChange {
  kAppended,                // bytes added at its end
  kRewrittenAtTheSameSize,  // its bytes written over in place: the same file, the same size
  kReplacedByARename,       // another file of the same size and modification time takes its name
};

struct OutsideChangeCase {
  OutsideChange change;
  const char* name;
};
inline constexpr OutsideChangeCase kOutsideChanges[] = {
    {OutsideChange::kAppended, "appended to"},
    {OutsideChange::kRewrittenAtTheSameSize, "rewritten in place at the same size"},
    {OutsideChange::kReplacedByARename, "replaced by a rename"},
};

// Makes the file at `path` hold `now` as `change` does: appended, `now` begins with what the
// file holds; otherwise `now` is as long as it. A rewrite or an append made within the tick of
// the file system's clock in which the file was last written cannot be seen in its stamp: the
// caller waits for the clock to move on first.
inline void MakeOutsideChange(OutsideChange change, const std::string& path,
                              const std::string& now) {
  const std::string before = ReadBytes(path);
  switch (change) {
    case OutsideChange::kAppended: {
      ASSERT_EQ(now.substr(0, before.size()), before) << path;
      std::ofstream out(FsPath(path), std::ios::binary | std::ios::app);
      out << now.substr(before.size());
      ASSERT_TRUE(out.flush()) << path;
      break;
    }
    case OutsideChange::kRewrittenAtTheSameSize: {
      ASSERT_EQ(now.size(), before.size()) << path;
      std::fstream out(FsPath(path), std::ios::binary | std::ios::in | std::ios::out);
      out << now;
      ASSERT_TRUE(out.flush()) << path;
      break;
    }
    case OutsideChange::kReplacedByARename: {
      ASSERT_EQ(now.size(), before.size()) << path;
      const std::string other = path + ".new";
      WriteBytes(other, now);
      std::filesystem::last_write_time(FsPath(other),
                                       std::filesystem::last_write_time(FsPath(path)));
      std::filesystem::rename(FsPath(other), FsPath(path));
      break;
    }
  }
  ASSERT_EQ(ReadBytes(path), now) << path;
}

}  // namespace v4::test
