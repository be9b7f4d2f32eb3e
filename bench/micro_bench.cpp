// Micro-benchmarks of the pieces every data set runs through many times: the record reader,
// number text, and the dictionary lookups of the layer conversion.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "io/encoding.hpp"
#include "io/numeric_text.hpp"
#include "io/record_reader.hpp"
#include "tables/soil_dictionaries.hpp"
#include "tables/soil_name_dictionary.hpp"

namespace {

// A layer file as the old program wrote it: line number, depth and six codes.
std::string LayerFileBytes(int records) {
  std::string bytes;
  char line[64];
  for (int i = 1; i <= records; ++i) {
    std::snprintf(line, sizeof line, "%3d,%7.2f,%d,%d,%d,0,0,0\r\n", i, i * 0.37, i % 9, i % 7,
                  i % 24 + 1);
    bytes += line;
  }
  return bytes;
}

// A soil-name dictionary of `lines` lines, names "登録土000000" on.
std::string DictionaryBytes(int lines) {
  std::string bytes;
  char line[96];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "%04d,", 1 + i % 999);
    bytes += line;
    bytes += v4::EncodeCp932(v4::Utf8ToText("登録土"));
    std::snprintf(line, sizeof line, "%06d,    ,    ,    ,%04d\r\n", i, 1 + i % 999);
    bytes += line;
  }
  return bytes;
}

// Has to spell names exactly as DictionaryBytes does; otherwise the lookups meant to hit in
// BM_SoilNameFindExact would all miss.
std::u16string DictionaryName(int i) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", i);
  return v4::Utf8ToText(std::string("登録土") + digits);
}

void BM_ReadRecords(benchmark::State& state) {
  const std::string bytes = LayerFileBytes(static_cast<int>(state.range(0)));
  v4::FieldBuffer fields;
  for (auto _ : state) {
    // A new reader for each iteration, as the previous one has been read to its end. The bytes and
    // the field buffer are made once, outside the timed loop.
    v4::RecordReader reader = v4::RecordReader::OverBytes(bytes);
    std::int64_t records = 0;
    while (reader.ReadRecord(8, fields.cells.data())) ++records;
    benchmark::DoNotOptimize(records);
  }
  // Total over all iterations, from which the library reports bytes per second; this makes the two
  // file sizes comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadRecords)->Arg(25)->Arg(10000);

// A converted line as the writers encode it, appended to a buffer as TextWriter does.
void BM_EncodeCp932Append(benchmark::State& state) {
  const std::u16string line =
      v4::Utf8ToText("  1,   0.34,0001,シルト混じり細砂,   1.25,ＧＬ－１．５０ｍ");
  std::string buffer;
  for (auto _ : state) {
    if (buffer.size() > 65536) buffer.clear();
    v4::EncodeCp932Append(line, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_EncodeCp932Append);

// A field decoded into the cell it is read into, as the reader does.
void BM_DecodeCp932Into(benchmark::State& state) {
  const std::string bytes = v4::EncodeCp932(v4::Utf8ToText("シルト混じり細砂 ＧＬ－１．５０ｍ"));
  std::u16string cell;
  for (auto _ : state) {
    v4::DecodeCp932Into(bytes, cell);
    benchmark::DoNotOptimize(cell.data());
  }
}
BENCHMARK(BM_DecodeCp932Into);

// Values as the conversions meet them: depths and test values with two decimals, and a spread
// of magnitudes that reaches the exponent forms.
std::vector<double> NumberSamples() {
  // A fixed seed, so all three number benchmarks work on the same 1024 values in every run.
  std::mt19937_64 random(7);
  std::vector<double> values;
  for (int i = 0; i < 512; ++i) {
    values.push_back(std::uniform_int_distribution<int>(0, 5000)(random) / 100.0);
    // Exponents drawn evenly from -14 to 20 give values from about 8e-7 to 5e8, with each
    // magnitude about equally frequent.
    values.push_back(std::exp(std::uniform_real_distribution<double>(-14, 20)(random)));
  }
  return values;
}

void BM_NumberToTextSingle(benchmark::State& state) {
  const std::vector<double> values = NumberSamples();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v4::NumberToText(static_cast<float>(values[i++ % values.size()])));
  }
}
BENCHMARK(BM_NumberToTextSingle);

void BM_NumberToTextDouble(benchmark::State& state) {
  const std::vector<double> values = NumberSamples();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(v4::NumberToText(values[i++ % values.size()]));
}
BENCHMARK(BM_NumberToTextDouble);

void BM_FormatTwoDecimals(benchmark::State& state) {
  const std::vector<double> values = NumberSamples();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        v4::FormatTwoDecimals(7, static_cast<float>(values[i++ % values.size()])));
  }
}
BENCHMARK(BM_FormatTwoDecimals);

void BM_TextToNumber(benchmark::State& state) {
  const std::vector<std::u16string> texts = {u"   12.35", u"-0.5", u"1.234568E+07",
                                             u"  3",      u"&H1F", u""};
  std::size_t i = 0;
  // Takes the texts in turn, so the time is a mean over the six forms and not the cost of any one.
  for (auto _ : state) benchmark::DoNotOptimize(v4::TextToNumber(texts[i++ % texts.size()]));
}
BENCHMARK(BM_TextToNumber);

void BM_SoilNameDictionaryAdopt(benchmark::State& state) {
  const std::string bytes = DictionaryBytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Built inside the loop so that every Adopt starts from an empty dictionary; its construction
    // and destruction are therefore timed too.
    v4::SoilNameDictionary dictionary;
    dictionary.Adopt("KISHITU.TXT", bytes);
    benchmark::DoNotOptimize(dictionary);
  }
}
BENCHMARK(BM_SoilNameDictionaryAdopt)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SoilNameFindExact(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  v4::SoilNameDictionary dictionary;
  dictionary.Adopt("KISHITU.TXT", DictionaryBytes(lines));
  // Made ahead of the loop to keep formatting and conversion out of the timing. With 1000 lines, i
  // = 1 gives name 97, which is present, and i = 0 gives name 1000, one past the last.
  std::vector<std::u16string> names;
  // Half the names are in the dictionary, half are not.
  for (int i = 0; i < 256; ++i) names.push_back(DictionaryName(i % 2 ? i * 97 % lines : lines + i));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dictionary.FindExact(names[i++ % names.size()]));
}
BENCHMARK(BM_SoilNameFindExact)->Arg(1000)->Arg(100000);

void BM_SoilDictionaryFindCode(benchmark::State& state) {
  v4::SoilDictionary dictionary;
  for (std::int16_t code = 1; code <= 200; ++code) {
    dictionary.Add({code, u"砂", static_cast<std::int16_t>(20 + code % 7)});
  }
  double code = 0;
  for (auto _ : state) {
    // Goes through 1 to 250, then 0, and round again. Of these 251 codes the 200 added above are
    // found, while 0 and 201 to 250 are not, so both outcomes are timed.
    code = code >= 250 ? 0 : code + 1;
    benchmark::DoNotOptimize(dictionary.NameFor(code));
  }
}
BENCHMARK(BM_SoilDictionaryFindCode);

}  // namespace

BENCHMARK_MAIN();
