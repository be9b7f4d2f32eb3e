// make_drive: writes a large drive of old-version data sets for the benchmark.
//
//   make_drive --data-sets N [--records R] [--seed S] [--dictionary-lines L]
//              [--profile sites|projects] OUT
//
// OUT receives "settings/" (naming "patterns/new/" and "patterns/old/", relative to OUT, where
// the converter is run), "patterns/" and "drive/". Every data set carries all the old files the
// conversion reads, with about R records in its layer file and proportionally fewer in the
// others. The layers name soils from extended old dictionaries, most often the common ones, so
// that new names keep turning up across the drive, less often as it goes on: the new
// dictionaries grow and new patterns are composed all through the run. With L > 0 the new
// soil-name dictionaries get L further lines each (names no layer uses), as a long-lived
// installation has. The same arguments give the same bytes.
//
// Two shapes of drive (--profile):
// - "sites" (the default): sites of 25 data sets, each holding every old file, the layer file
//   about R records long, soil names drawn so that common ones come most often.
// - "projects": project folders of 1 to 20 data sets; most data sets hold most of the old
//   files, each about R records long, but only 3 to 8 layers, drawn evenly from about 160 soil
//   names (now and then a layer alternating with a plain soil), so that names are new in many
//   data sets; the new pattern set already holds patterns 4000, 4001 and 4005, so every
//   pattern inserted moves records.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/encoding.hpp"

namespace {

namespace fs = std::filesystem;

struct Options {
  long dataSets = 300;
  long records = 25;
  unsigned long long seed = 1;
  long dictionaryLines = 0;
  bool projects = false;
  std::string examples;
  std::string out;
};

[[noreturn]] void Usage() {
  std::cerr << "usage: make_drive --data-sets N [--records R] [--seed S] [--dictionary-lines L]"
               " [--profile sites|projects] [--examples DIR] OUT\n";
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--data-sets") {
      o.dataSets = std::stol(value());
    } else if (a == "--records") {
      o.records = std::stol(value());
    } else if (a == "--seed") {
      o.seed = std::stoull(value());
    } else if (a == "--dictionary-lines") {
      o.dictionaryLines = std::stol(value());
    } else if (a == "--profile") {
      const std::string profile = value();
      if (profile != "sites" && profile != "projects") Usage();
      o.projects = profile == "projects";
    } else if (a == "--examples") {
      o.examples = value();
    } else if (!a.empty() && a[0] == '-') {
      Usage();
    } else if (o.out.empty()) {
      o.out = a;
    } else {
      Usage();
    }
  }
  if (o.out.empty() || o.dataSets < 1 || o.records < 1 || o.dictionaryLines < 0) Usage();
  return o;
}

// Text as UTF-8 in the source, written as code page 932 with CR LF line ends.
void WriteText(const fs::path& path, const std::string& utf8_lines) {
  fs::create_directories(path.parent_path());
  std::string bytes;
  bytes.reserve(utf8_lines.size() + utf8_lines.size() / 8);
  std::size_t start = 0;
  // One pass per line. A text without a final '\n' still gets its last line ended, so "a\nb"
  // becomes "a\r\nb\r\n", while a final '\n' adds no empty line. An empty text gives an empty
  // file.
  while (start < utf8_lines.size()) {
    std::size_t end = utf8_lines.find('\n', start);
    if (end == std::string::npos) end = utf8_lines.size();
    bytes += v4::EncodeCp932(v4::Utf8ToText(utf8_lines.substr(start, end - start)));
    bytes += "\r\n";
    start = end + 1;
  }
  // Binary mode, because the CR LF pairs are already in the bytes; text mode on Windows would turn
  // each LF into a further CR LF.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that did not open fails here too, since the write then leaves the stream in its failed
  // state.
  if (!out) {
    std::cerr << "make_drive: cannot write " << path << '\n';
    std::exit(1);
  }
}

// The attribute has the compiler check the arguments against the format string, which a plain
// variadic function would not get.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Bounds each formatted piece to 511 bytes; vsnprintf cuts off what is longer without a sign.
  // The texts are UTF-8 at this point, where a kanji or kana takes three bytes, so count bytes and
  // not characters when a line is made longer.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The terms of the extended old dictionaries; index 0 of each is its code 1.
const std::vector<std::string> kShitu = {"細",   "中",   "粗",       "砂質",    "粘土質",
                                         "礫質", "有機", "シルト質", "火山灰質"};
const std::vector<std::string> kMajiri = {"シルト混じり", "砂混じり",   "礫混じり",   "粘土混じり",
                                          "貝殻混じり",   "腐植混じり", "木片混じり", "玉石混じり"};
const std::vector<std::string> kKishitu = {
    "砂",     "礫",   "粘土",     "シルト", "砂礫",   "ローム", "腐植土", "泥岩",
    "砂岩",   "礫岩", "凝灰岩",   "玉石",   "盛土材", "埋土",   "表土",   "泥炭",
    "火山灰", "軽石", "スコリア", "風化岩", "頁岩",   "花崗岩", "安山岩", "玄武岩"};
// The old pattern numbers the example pattern files hold, per component.
const int kShituPatterns[] = {11, 12, 13, 14, 15};
const int kKishituPatterns[] = {21, 22, 23, 24, 25, 26, 27};
const int kMajiriPatterns[] = {31, 32, 33, 34};

// Codes count from 1 in the order of the terms, and the pattern numbers are dealt out in turn.
// With the five numbers of kShituPatterns the ninth term (i = 8) takes patterns[3], which gives
// the line "9,火山灰質,,,,14".
std::string OldDictionary(const std::vector<std::string>& terms, const int* patterns,
                          std::size_t pattern_count) {
  std::string text;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    text += Format("%zu,%s,,,,%d\n", i + 1, terms[i].c_str(), patterns[i % pattern_count]);
  }
  return text;
}

// A code drawn with weight 1 / (k + 1)^power for code k; with a weight for "none", code 0
// (the component is absent) is drawn with that weight and code k with 1 / (k + 1)^power.
class Skewed {
 public:
  // A positive none_weight puts "absent" at index 0 of the distribution, so that index and code
  // agree. Without one, index 0 stands for code 1 and offset_ makes up the difference.
  Skewed(std::size_t count, double power, double none_weight = 0)
      : offset_(none_weight > 0 ? 0 : 1) {
    std::vector<double> weights;
    if (none_weight > 0) weights.push_back(none_weight);
    for (std::size_t k = 1; k <= count; ++k) {
      // With no none weight the divisor is k^power: code 1 weighs 1 and code 2, at power 1.8,
      // about 0.29. With one it is (k + 1)^power: at power 3 code 1 weighs 0.125 and code 2 about
      // 0.037. Against a none weight of 6 that leaves the component absent in about 97 of 100
      // draws.
      weights.push_back(1.0 / std::pow(static_cast<double>(k + 1 - offset_), power));
    }
    distribution_ = std::discrete_distribution<int>(weights.begin(), weights.end());
  }
  int operator()(std::mt19937_64& random) { return distribution_(random) + offset_; }

 private:
  // The code that index 0 of the distribution stands for: 0 when the component can be absent,
  // otherwise 1.
  int offset_;
  std::discrete_distribution<int> distribution_;
};

// Codes into the term lists above, counted from 1; 0 means the component is absent.
struct Layer {
  int majiri, shitu, kishitu;
};

// Joins the terms in the fixed order majiri, shitu, kishitu and leaves out those with code 0: {0,
// 1, 2} gives "細礫" and {1, 0, 1} gives "シルト混じり砂". Codes are not checked against the list sizes, so
// a caller must stay within them.
std::string SoilName(const Layer& l) {
  std::string name;
  if (l.majiri > 0) name += kMajiri[static_cast<std::size_t>(l.majiri - 1)];
  if (l.shitu > 0) name += kShitu[static_cast<std::size_t>(l.shitu - 1)];
  if (l.kishitu > 0) name += kKishitu[static_cast<std::size_t>(l.kishitu - 1)];
  return name;
}

// The parent folder is made first because copy_file does not create it.
void CopyFile(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

struct Generator {
  Options o;
  std::mt19937_64 random;
  // About 90 names new to the dictionaries in 300 data sets, 220 in 2000, 300 in 5000.
  Skewed majiri{kMajiri.size(), 3.0, 6.0};
  Skewed shitu{kShitu.size(), 3.0, 6.0};
  Skewed kishitu{kKishitu.size(), 1.8};
  std::set<std::string> seen;
  std::set<std::string> known;
  // The soil names of the "projects" profile, drawn evenly.
  std::vector<Layer> pool;

  explicit Generator(Options options) : o(std::move(options)), random(o.seed) {
    if (!o.projects) return;
    std::mt19937_64 pool_random(o.seed + 7);
    std::set<std::string> names;
    while (pool.size() < 160) {
      Layer l{
          std::uniform_int_distribution<int>(0, static_cast<int>(kMajiri.size()))(pool_random),
          std::uniform_int_distribution<int>(0, static_cast<int>(kShitu.size()))(pool_random),
          std::uniform_int_distribution<int>(1, static_cast<int>(kKishitu.size()))(pool_random)};
      if (names.insert(SoilName(l)).second) pool.push_back(l);
    }
  }

  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  }
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  // Whether a data set holds an old file it need not hold: always in the "sites" profile
  // (without a draw, so its drives stay as they were), mostly in the "projects" one.
  bool Holds() { return !o.projects || Chance(0.85); }
  void Optional(const fs::path& path, const std::string& utf8_lines) {
    if (Holds()) WriteText(path, utf8_lines);
  }
  // File names of the old program come in several spellings.
  std::string Spelled(const std::string& name) {
    if (!Chance(0.1)) return name;
    std::string other = name;
    std::size_t dot = other.rfind('.');
    for (std::size_t i = dot; i < other.size(); ++i) {
      char& c = other[i];
      c = (c >= 'A' && c <= 'Z')   ? static_cast<char>(c - 'A' + 'a')
          : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A')
                                   : c;
    }
    return other;
  }

  void Patterns() {
    const fs::path root = o.out;
    const fs::path ex = o.examples;
    WriteText(root / "settings/Patdat32.ini", "[PATDAT]\npatterns/new/\n");
    WriteText(root / "settings/Patdat.ini", "[PATDAT]\npatterns/old/\n");
    for (const auto& entry : fs::directory_iterator(ex / "patterns/new")) {
      CopyFile(entry.path(), root / "patterns/new" / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(ex / "patterns/old")) {
      CopyFile(entry.path(), root / "patterns/old" / entry.path().filename());
    }
    WriteText(root / "patterns/old/SHITU.TXT",
              OldDictionary(kShitu, kShituPatterns, std::size(kShituPatterns)));
    WriteText(root / "patterns/old/MAJIRI.TXT",
              OldDictionary(kMajiri, kMajiriPatterns, std::size(kMajiriPatterns)));
    WriteText(root / "patterns/old/KISHITU.TXT",
              OldDictionary(kKishitu, kKishituPatterns, std::size(kKishituPatterns)));

    // The new dictionary knows every plain term and a few common combinations; the extension
    // dictionary holds some more, which are taken over when met.
    std::string kishitu_text;
    int code = 1;
    for (const std::string& term : kKishitu) {
      kishitu_text += Format("%04d,%s,    ,    ,    ,%04d\n", code, term.c_str(), code);
      known.insert(term);
      ++code;
    }
    for (int s = 1; s <= 3; ++s) {
      for (int k = 1; k <= 4; ++k) {
        std::string name = SoilName({0, s, k});
        kishitu_text += Format("%04d,%s,    ,    ,    ,%04d\n", code, name.c_str(), code);
        known.insert(name);
        ++code;
      }
    }
    std::string extension_text;
    int extension_code = 1000;
    for (int m = 1; m <= 2; ++m) {
      for (int k = 1; k <= 3; ++k) {
        std::string name = SoilName({m, 0, k});
        extension_text +=
            Format("%04d,%s,    ,    ,    ,%04d\n", extension_code, name.c_str(), extension_code);
        known.insert(name);
        ++extension_code;
      }
    }
    // A long-lived installation: many more lines, the extension ones with codes below that of
    // the line before the 4000s, so the next new code still follows the last one written.
    for (long i = 0; i < o.dictionaryLines; ++i) {
      kishitu_text +=
          Format("%04ld,登録土%06ld,    ,    ,    ,%04ld\n", 1 + i % 999, i, 1 + i % 999);
    }
    std::string long_extension;
    for (long i = 0; i < o.dictionaryLines; ++i) {
      long c = 1000 + i % 6;
      long_extension += Format("%04ld,拡張土%06ld,    ,    ,    ,%04ld\n", c, i, c);
    }
    WriteText(root / "patterns/new/KISHITU.TXT", kishitu_text);
    std::string high_codes = "4000,盛土,    ,    ,    ,4000\n";
    if (o.projects) {
      high_codes += "4001,客土,    ,    ,    ,4001\n4005,ズリ,    ,    ,    ,4005\n";
      AppendHighPatterns(root / "patterns/new");
    }
    WriteText(root / "patterns/new/XKISHITU.TXT", long_extension + extension_text + high_codes);
  }

  // Patterns 4001 (two element records) and 4005 (three) behind the example's last one (4000),
  // so that every pattern inserted below 4000 moves the element and control records of three.
  static void AppendHighPatterns(const fs::path& dir) {
    const fs::path elements_path = dir / "KSPAT.DAT";
    const fs::path controls_path = dir / "KSPCNTL.DAT";
    std::int32_t next = static_cast<std::int32_t>(fs::file_size(elements_path) / 10) + 1;
    std::ofstream elements(elements_path, std::ios::binary | std::ios::app);
    std::ofstream controls(controls_path, std::ios::binary | std::ios::app);
    auto little = [](std::string& out, std::uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    for (const auto& [number, count] : {std::pair{4001, 2}, std::pair{4005, 3}}) {
      std::string element_bytes;
      for (int r = 0; r < count; ++r) {
        const int values[5] = {r == 0 ? 1 : 8 * r, 0, r == 0 ? 0 : 8 * r + 4,
                               r == 0 ? count - 1 : 64, r == 0 ? 1 : 0};
        for (int v : values) little(element_bytes, static_cast<std::uint16_t>(v), 2);
      }
      elements.write(element_bytes.data(), static_cast<std::streamsize>(element_bytes.size()));
      std::string control;
      little(control, static_cast<std::uint32_t>(next), 4);
      little(control, static_cast<std::uint32_t>(next + count - 1), 4);
      little(control, static_cast<std::uint16_t>(number), 2);
      control += std::string(24, ' ');
      controls.write(control.data(), static_cast<std::streamsize>(control.size()));
      next += count;
    }
    if (!elements || !controls) {
      std::cerr << "make_drive: cannot extend the pattern set in " << dir << '\n';
      std::exit(1);
    }
  }

  // A braced list is evaluated left to right, so the three draws come in a fixed order. As
  // arguments of an ordinary call their order would be up to the compiler.
  Layer DrawLayer() { return {majiri(random), shitu(random), kishitu(random)}; }

  void DataSet(const fs::path& dir, long index) {
    const long r = std::max(
        1L, o.records + Int(-static_cast<int>(o.records / 4), static_cast<int>(o.records / 4)));
    // "projects": a few layers, the other files about as long as R.
    const long layers = o.projects ? Int(3, 8) : r;
    const long few = o.projects ? r : std::max(1L, r / 5);
    const long some = o.projects ? r : std::max(1L, r / 4);
    std::vector<double> depths;
    double depth = 0;
    for (long i = 0; i < r; ++i) {
      depth += std::round(Uniform(0.3, 2.0) * 100) / 100;
      depths.push_back(depth);
    }
    auto at = [&](long i, long count) { return depths[static_cast<std::size_t>(i * r / count)]; };

    std::string n1a;
    for (long i = 0; i < layers; ++i) {
      Layer a = o.projects
                    ? pool[static_cast<std::size_t>(Int(0, static_cast<int>(pool.size()) - 1))]
                    : DrawLayer();
      Layer b{0, 0, 0};
      // Alternating layers are rare and take their second soil from a few plain terms.
      if (Chance(0.03)) b = {0, 0, Int(1, 3)};
      std::string name = SoilName(a);
      if (b.kishitu != 0) name += "と" + SoilName(b) + "の互層";
      if (!known.count(name)) seen.insert(name);
      n1a += Format("%3ld,%7.2f,%d,%d,%d,%d,%d,%d\n", i + 1, at(i, layers), a.majiri, a.shitu,
                    a.kishitu, b.majiri, b.shitu, b.kishitu);
    }
    WriteText(dir / Spelled("N1A.TXT"), n1a);

    std::string n4;
    for (long i = 0; i < some; ++i)
      n4 += Format("%3ld,%7.2f,0,%d\n", i + 1, at(i, some), Int(0, 5));
    Optional(dir / Spelled("N4.TXT"), n4);

    static const int kLevels[] = {111, 112, 121, 122, 213, 100, 110, 120};
    static const char* kUnits[] = {"盛土・埋土", "沖積粘性土", "洪積砂質土", "基盤岩"};
    std::string n11;
    for (long i = 0; i < few; ++i) {
      n11 += Format("%3ld,%7.2f,%d,%s\n", i + 1, at(i, few), kLevels[Int(0, 7)], kUnits[Int(0, 3)]);
    }
    Optional(dir / Spelled("N11.TXT"), n11);

    std::string n3, n3_1;
    static const char* kNotes[] = {"礫混じり", "腐植物混入", "雲母片含む", "亀裂多い"};
    for (long i = 0; i < few; ++i) {
      n3 += Format("%3ld,%7.2f,%02d%02d,%02d%02d\n", i + 1, at(i, few), Int(1, 8), Int(0, 8),
                   Int(1, 8), Int(0, 8));
      n3_1 += Format("%3ld,%7.2f,%s\n", i + 1, at(i, few), kNotes[Int(0, 3)]);
    }
    Optional(dir / Spelled("N3.TXT"), n3);
    Optional(dir / "N3_1.txt", n3_1);

    auto continued = [&](const char* first, const char* rest) {
      std::string text;
      long line = 0;
      for (long i = 0; i < few; ++i) {
        text += Format("%3ld,%7.2f,%s\n", ++line, at(i, few), first);
        if (Chance(0.5)) text += Format("%3ld,       ,%s\n", ++line, rest);
      }
      return text;
    };
    Optional(dir / Spelled("N12.TXT"), continued("地下水位はＧＬ－１．５０ｍで", "確認した。"));
    Optional(dir / Spelled("G101.TXT"),
             continued("試料は乱れの少ない", "シンウォールサンプリング。"));

    std::string n5;
    for (long i = 0; i < some; ++i) {
      int blows = Int(1, 60);
      int penetration = blows >= 50 ? Int(5, 29) : 30;
      n5 += Format("%3ld,%7.2f,%d,%d,%d,%d,%d,0,0,0\n", i + 1, at(i, some) - 0.35, blows,
                   penetration, Int(0, 20), Int(0, 20), Int(0, 20));
    }
    Optional(dir / Spelled("N5.TXT"), n5);
    Optional(dir / "N5.hed", "標準貫入試験\n深度,打撃回数,貫入量\n");
    Optional(dir / "N5.hd2", "Ｎ値,0,10,20,30,40,50\n");

    for (const char* name : {"G30.TXT", "G31.TXT", "G32.TXT", "G33.TXT", "G34.TXT", "G35.TXT"}) {
      std::string text;
      for (long i = 0; i < few; ++i) {
        text += Format("%3ld,%7.2f,%d,%d\n", i + 1, at(i, few), Int(1, 4), Int(0, 4));
      }
      Optional(dir / Spelled(name), text);
    }

    auto flagged = [&](long count) {
      std::string text;
      for (long i = 0; i < count; ++i) {
        std::string flags(15, '0');
        for (int k = 0; k < 2; ++k) flags[static_cast<std::size_t>(Int(0, 14))] = '1';
        double from = at(i, count);
        text += Format("%ld,%6.2f,%d,%.2f,%.2f,%d,%d,%s\n", i + 1, from, Int(1, 5), from,
                       from + 0.5, Int(0, 2), Int(0, 2), flags.c_str());
      }
      return text;
    };
    Optional(dir / "G40.txt", flagged(few));
    Optional(dir / "N6.txt", flagged(few));

    std::string g41, g41a, g41b;
    for (long i = 0; i < some; ++i) {
      double d = at(i, some);
      g41 += Format("%3ld,%7.2f,%d,%d,%d\n", i + 1, d, Int(0, 40), Int(0, 60), Int(0, 60));
      g41a += Format("%3ld,%7.2f,%d,0,100,%d\n", i + 1, d, Int(0, 50), Int(5, 95));
      g41b += Format("%3ld,%7.2f,%d,%d\n", i + 1, d, Int(0, 60), Int(0, 40));
    }
    Optional(dir / Spelled("G41.TXT"), g41);
    Optional(dir / "G41A.txt", g41a);
    Optional(dir / "G41B.txt", g41b);

    std::string mitudo, g72, g9033, g100;
    static const char* kClasses[] = {"ＣＨ", "ＳＭ", "ＣＬ", "ＭＬ", "ＳＣ"};
    for (long i = 0; i < some; ++i) {
      double d = at(i, some);
      mitudo += Format("%3ld,%7.2f,%.2f,%.2f\n", i + 1, d, Uniform(1.4, 2.1), Uniform(0.9, 1.8));
      g72 += Format("%3ld,%7.2f,%.1f,%d,%d,%s\n", i + 1, d, Uniform(10, 90), Int(1, 4), Int(1, 4),
                    kClasses[Int(0, 4)]);
      g9033 += Format("%3ld,%7.2f,%.1f,,,%d\n", i + 1, d, Uniform(20, 300), Int(500, 9000));
      g100 += Format("%3ld,%7.2f,一軸圧縮試験,%.1f\n", i + 1, d, Uniform(10, 90));
    }
    Optional(dir / Spelled("MITUDO.TXT"), mitudo);
    Optional(dir / Spelled("G72.TXT"), g72);
    Optional(dir / Spelled("G9033.TXT"), g9033);
    Optional(dir / Spelled("G100.TXT"), g100);

    std::string n13;
    for (long i = 0; i < few; ++i) {
      n13 += Format("%3ld,%7.2f,%02d%02d\n", i + 1, at(i, few), Int(1, 12), Int(1, 12));
    }
    Optional(dir / Spelled("N13.TXT"), n13);

    std::string n7;
    static const char* kSamples[] = {"乱した試料", "乱さない試料", "礫のため貫入不能"};
    for (long i = 0; i < some; ++i) {
      double d = at(i, some);
      n7 += Format("%ld,%6.2f,%d,%.2f,%.2f,S-%ld,%s\n", i + 1, d, Int(1, 5), d, d + 0.45, i + 1,
                   kSamples[Int(0, 2)]);
    }
    Optional(dir / "N7.txt", n7);

    for (const char* name : {"G9053.txt", "G9054.txt", "G9055.txt"}) {
      std::string text;
      for (long i = 0; i < some; ++i) {
        text += Format("%ld,1.00,%.2f,%.1f,%.2f,%.2f\n", i + 1, at(i, some) + 0.15, Uniform(1, 99),
                       Uniform(0.5, 5), Uniform(1, 30));
      }
      Optional(dir / name, text);
    }
    for (const char* name : {"G9051.txt", "G90511.txt"}) {
      std::string text;
      double load = 0;
      for (long i = 0; i < few; ++i) {
        load += Uniform(0.5, 5);
        text += Format("%ld,%.2f,%.2f,0,0,%d\n", i + 1, Uniform(1, 8), load, Int(100, 2000));
      }
      Optional(dir / name, text);
    }

    WriteText(dir / "g102.txt",
              "掘進終了時の孔内水位は,GL-2.45m,（1997年5月1日）,、翌朝の水位は,GL-2.30m\n");
    WriteText(dir / "titl1.txt",
              Format("臨海部幹線道路,地質調査業務委託,湾岸市建設局,No.%ld,BOR-%04ld,株式会社,"
                     "湾岸地質コンサルタント,,,1997,4,15,1997,5,2,%d,%.2f,%d,90,山田 太郎,"
                     "鈴木 一郎,佐藤 次郎,高橋 三郎,%.2f,0,鉛直,%d,田中 四郎\n",
                     index + 1, index + 1, Int(1, 5), Uniform(1, 9), Int(1, 8), depth, Int(1, 4)));
    WriteText(dir / "titl2.txt",
              Format("湾岸市港南区,青海二丁目地先,陸上,一般,35,%d,%.1f,139,%d,%.1f,3.25,北,0,水平,"
                     "臨海部\n",
                     Int(0, 59), Uniform(0, 59.9), Int(0, 59), Uniform(0, 59.9)));
    WriteText(dir / "titl21.txt", Format("湾岸地質,調査班,1997,4,16,1997,4,30,%.2f\n", depth));
    WriteText(dir / "titl3.txt",
              "1997,5,6,1997,5,30,標準貫入試験,孔内水平載荷試験,現場透水試験,室内土質試験,"
              "報告書作成\n");
    WriteText(dir / "titl4.txt",
              "ロータリー式油圧フィード型,５．５ｋＷ,ディーゼル,７．４ｋＷ,ピストン式,２連\n");
    WriteText(dir / "titl5.txt",
              "地下水位観測,GL-2.45m,孔内洗浄,清水,ケーシング,φ116mm,GL-0.00～8.00m,"
              "コアチューブ,シングル,φ86mm,サンプラー,固定ピストン式,2本,標準貫入試験,25回,"
              "採取試料,乱さない試料,3本,乱した試料,25本,孔内水平載荷,2回,現場透水,1回,埋戻し,"
              "ベントナイト,写真,12枚,備考,特になし\n");
  }

  void Drive() {
    const fs::path drive = fs::path(o.out) / "drive";
    constexpr long kPerSite = 25;
    long folder = 1;
    long left_in_folder = o.projects ? Int(1, 20) : kPerSite;
    for (long i = 0; i < o.dataSets; ++i) {
      if (left_in_folder == 0) {
        ++folder;
        left_in_folder = o.projects ? Int(1, 20) : kPerSite;
      }
      --left_in_folder;
      const std::string parent =
          o.projects ? Format("工事%03ld", folder) : Format("現場%03ld", folder);
      fs::path dir = drive / parent / Format("BOR-%04ld", i + 1);
      DataSet(dir, i);
    }
    // The folder the search passes over, and a converted data set it leaves alone.
    WriteText(drive / "tyujyou/BOR-9999/N1A.TXT", "  1,   1.00,0,0,1,0,0,0\n");
    WriteText(drive / "現場001/BOR-DONE/N1A.TXT", "  1,   1.00,0,0,1,0,0,0\n");
    WriteText(drive / "現場001/BOR-DONE/X1.txt", "  1,   1.00,0001,砂\n");
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options options = Parse(argc, argv);
  if (options.examples.empty()) {
    options.examples = V4_EXAMPLES_DIR;
  }
  // Checked before anything is written, so a wrong folder leaves no half-made output behind.
  if (!fs::is_directory(fs::path(options.examples) / "patterns/new")) {
    std::cerr << "make_drive: no example patterns in \"" << options.examples
              << "\" (give --examples)\n";
    return 2;
  }
  // An existing empty folder is accepted. Anything in it is refused, since files of an earlier run
  // with more data sets would stay and mix with the new ones.
  if (fs::exists(options.out) && !fs::is_empty(options.out)) {
    std::cerr << "make_drive: \"" << options.out << "\" is not empty\n";
    return 2;
  }
  Generator generator(options);
  generator.Patterns();
  generator.Drive();
  std::cout << "make_drive: " << options.dataSets << " data sets, " << generator.seen.size()
            << " layer names new to the dictionaries\n";
  return 0;
}
