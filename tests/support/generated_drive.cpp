#include "support/generated_drive.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/test_files.hpp"

namespace v4::test {
namespace {

namespace fs = std::filesystem;

// The same drive on every call: a fixed linear congruential sequence.
class Numbers {
 public:
  explicit Numbers(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  int Below(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>((state_ >> 16) % static_cast<std::uint32_t>(n));
  }

 private:
  std::uint32_t state_;
};

// "  3,   4.50,1,2,3,0,0,0": a layer of the old MAJIRI, SHITU and KISHITU codes of one or two
// soils (0 for none) at a depth.
std::string LayerRecords(Numbers& numbers) {
  std::string records;
  const int layers = 3 + numbers.Below(5);
  double depth = 0;
  for (int i = 1; i <= layers; ++i) {
    depth += 0.5 + numbers.Below(30) / 10.0;
    // Most layers of a few common soils, some of the rarer ones of the old dictionaries.
    auto soil = [&](int* codes) {
      const bool rare = numbers.Below(6) == 0;
      codes[0] = numbers.Below(rare ? 5 : 2);
      codes[1] = numbers.Below(rare ? 6 : 3);
      codes[2] = 1 + numbers.Below(rare ? 7 : 3);
    };
    int codes[6] = {};
    soil(codes);
    if (numbers.Below(8) == 0) soil(codes + 3);
    char line[64];
    std::snprintf(line, sizeof line, "%3d,%7.2f,%d,%d,%d,%d,%d,%d\n", i, depth, codes[0], codes[1],
                  codes[2], codes[3], codes[4], codes[5]);
    records += line;
  }
  return records;
}

// The title sheet of the example data set with its own number, datum (a code of "L1.txt")
// and direction (a code of "L3.txt").
std::string TitleSheet(int data_set, int datum, int direction) {
  return "臨海部幹線道路,地質調査業務委託,湾岸市建設局,No." + std::to_string(data_set) + ",BOR-" +
         std::to_string(data_set) + ",株式会社,湾岸地質コンサルタント,,,1997,4,15,1997,5,2," +
         std::to_string(datum) + ",3.25," + std::to_string(direction) +
         ",90,山田 太郎,鈴木 一郎,佐藤 次郎,高橋 三郎,25.45,0,鉛直,1,田中 四郎\n";
}

}  // namespace

void BuildGeneratedDrive(const std::string& root, int data_sets) {
  const fs::path examples = V4_EXAMPLES_DIR;
  fs::create_directories(root + "/patterns");
  fs::copy(examples / "patterns", root + "/patterns", fs::copy_options::recursive);
  WriteCp932(root + "/settings/Patdat32.ini", "[PATDAT]\n" + root + "/patterns/new/\n");
  WriteCp932(root + "/settings/Patdat.ini", "[PATDAT]\n" + root + "/patterns/old/\n");
  // Kept in 8 and 4 bytes, most of these names become new names of the lists.
  WriteCp932(root + "/patterns/new/L1.txt",
             "1,東京湾平均海面\n2,大阪湾最低潮位面\n3,仮水準点その一\n4,仮水準点その二\n"
             "5,Ｔ．Ｐ．\n6,荒川工事基準面\n7,任意の基準面\n");
  WriteCp932(root + "/patterns/new/L3.txt", "1,北\n2,北北東\n3,東南東\n4,南\n5,西北西\n");
  // Two names of common soils that the run takes over when it meets them.
  WriteCp932(root + "/patterns/new/XKISHITU.TXT",
             "1000,礫混じり粗砂,    ,    ,    ,1000\n1001,砂質シルト,    ,    ,    ,1001\n"
             "1002,中礫,    ,    ,    ,0002\n1003,シルト混じり細粘土,    ,    ,    ,0003\n"
             "4000,盛土,    ,    ,    ,4000\n");

  // The folder names are UTF-8, which a narrow path does not take as such on Windows.
  const fs::path full = FsPath(std::string(V4_EXAMPLES_DIR) + "/drive/現場A/BOR-01");
  const fs::path partial = FsPath(std::string(V4_EXAMPLES_DIR) + "/drive/現場A/BOR-02");
  for (int d = 0; d < data_sets; ++d) {
    char name[32];
    std::snprintf(name, sizeof name, "drive/site%d/bor%03d", d % 4, d);
    const std::string folder = root + "/" + name;
    fs::create_directories(FsPath(folder));
    fs::copy(d % 3 == 2 ? partial : full, FsPath(folder), fs::copy_options::recursive);
    Numbers numbers(static_cast<std::uint32_t>(d));
    WriteCp932(folder + "/N1A.TXT", LayerRecords(numbers));
    if (d % 3 != 2) WriteCp932(folder + "/titl1.txt", TitleSheet(d, 1 + d % 7, 1 + d % 5));
  }
}

}  // namespace v4::test
