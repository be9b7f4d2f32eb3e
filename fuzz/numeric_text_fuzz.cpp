// Numbers as text on any text. Byte 1 of the input is a field width and a byte count; the rest,
// decoded from code page 932, is the text, and its lines are also read as a list of numbers.
//
// Properties: a text gives a finite number or NumberRangeError; a number written as text reads
// back as itself (integers exactly, single and double precision to their digits); a number
// stored in too small an integer or single field fails with NumberRangeError and nothing else;
// the two-decimal form fills its width exactly; a cut to n bytes encodes to n bytes when the
// text has as many, and to no more otherwise; the sorted distinct values ascend strictly and
// hold every value.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "io/encoding.hpp"
#include "io/numeric_text.hpp"

namespace {

using v4::fuzz::Check;

bool Near(double a, double b, double relative) {
  return std::fabs(a - b) <= relative * std::fabs(b) || std::fabs(a - b) < 1e-300;
}

template <class Store>
void StoreChecked(Store store) {
  try {
    store();
  } catch (const v4::NumberRangeError&) {
  }
}

void CheckNumber(double value, int width) {
  Check(std::isfinite(value), "a text gives a finite number");
  Check(Near(v4::TextToNumber(v4::NumberToText(value)), value, 1e-14),
        "a double written as text reads back to 15 digits");
  StoreChecked([&] {
    const float single = v4::ToSingle(value);
    Check(Near(v4::TextToNumber(v4::NumberToText(single)), single, 1e-6),
          "a single written as text reads back to 7 digits");
    Check(v4::FormatTwoDecimals(width, single).size() == static_cast<std::size_t>(width),
          "the two-decimal form fills its width");
  });
  StoreChecked([&] {
    const std::int16_t integer = v4::RoundToInteger(value);
    Check(v4::TextToNumber(v4::NumberToText(integer)) == integer,
          "a 16-bit integer reads back exactly");
    Check(std::fabs(integer - value) <= 0.5, "rounding moves by half at most");
  });
  StoreChecked([&] {
    const std::int32_t integer = v4::RoundToInteger32(value);
    Check(v4::TextToNumber(v4::NumberToText(integer)) == integer,
          "a 32-bit integer reads back exactly");
  });
  if (std::fabs(value) < 9e15) {
    const auto integer = static_cast<std::int64_t>(value);
    Check(v4::TextToNumber(v4::NumberToText(integer)) == static_cast<double>(integer),
          "a 64-bit integer reads back exactly");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int width = data[0] % 24;
  const std::u16string text = v4::DecodeCp932(v4::fuzz::AsBytes(data + 1, size - 1));

  std::vector<float> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find(u'\r', start), text.size());
    try {
      const double value = v4::TextToNumber(std::u16string_view(text).substr(start, end - start));
      CheckNumber(value, width);
      StoreChecked([&] { values.push_back(v4::ToSingle(value)); });
    } catch (const v4::NumberRangeError&) {
    }
    start = end + 1;
  }
  std::vector<float> sorted = values;
  const std::vector<float> distinct = v4::SortDistinct(sorted);
  Check(std::adjacent_find(distinct.begin(), distinct.end(), std::greater_equal<float>()) ==
            distinct.end(),
        "the distinct values ascend strictly");
  for (float v : values) {
    Check(std::binary_search(distinct.begin(), distinct.end(), v), "every value is kept");
  }

  const std::size_t n = data[0];
  const std::size_t length = v4::EncodeCp932(text).size();
  const std::size_t cut = v4::EncodeCp932(v4::CutToBytes(text, n)).size();
  Check(length >= n ? cut == n : cut <= n, "a cut to n bytes is n bytes long");
  return 0;
}
