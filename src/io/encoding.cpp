#include "io/encoding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "io/cp932_table.hpp"

namespace v4 {
namespace {

constexpr char16_t kLoneByteBase = 0xDC00;
constexpr char16_t kNoChar = cp932::kNoChar;

// Both directions of code page 932 as lookup tables, filled once from the generated table of
// cp932_table.cpp. Looking characters up in tables keeps decoding linear and lets a byte that
// does not decode be kept as it is.
struct Cp932Tables {
  std::array<char16_t, 256> single{};
  std::vector<char16_t> pair = std::vector<char16_t>(256 * 256, kNoChar);
  std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(65536, 0);
  // Needed beside encode because a 0 there does not tell a character without a code from one whose
  // code is 0.
  std::vector<bool> encodable = std::vector<bool>(65536, false);
  // For a character with two or three double-byte codes: the codes other than the one it is
  // written with.
  std::unordered_map<char16_t, std::vector<std::uint16_t>> otherCodes;

  Cp932Tables() {
    std::copy(std::begin(cp932::kSingleByte), std::end(cp932::kSingleByte), single.begin());
    for (std::size_t i = 0; i < cp932::kDoubleByteCount; ++i) {
      pair[cp932::kDoubleBytes[i].code] = cp932::kDoubleBytes[i].character;
    }
    for (std::size_t i = 0; i < cp932::kEncodingCount; ++i) {
      encode[cp932::kEncodings[i].character] = cp932::kEncodings[i].code;
      encodable[cp932::kEncodings[i].character] = true;
    }
    // Runs after encode is filled, since it compares each double-byte code with the one chosen for
    // writing. U+FFE2 is written as 81CA, so any other pair that decodes to it lands in its list,
    // in ascending order of the code.
    for (std::size_t code = 0; code < pair.size(); ++code) {
      char16_t c = pair[code];
      if (c != kNoChar && encodable[c] && encode[c] != code) {
        otherCodes[c].push_back(static_cast<std::uint16_t>(code));
      }
    }
  }
};

const Cp932Tables& Tables() {
  static const Cp932Tables tables;
  return tables;
}

// The range overlaps ASCII from 0x40 on, so a byte 0x5C may be a backslash or the second half of a
// character; it takes reading from the start to tell which.
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace

bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::u16string DecodeCp932(std::string_view bytes) {
  std::u16string text;
  DecodeCp932Into(bytes, text);
  return text;
}

void DecodeCp932Into(std::string_view bytes, std::u16string& text) {
  const Cp932Tables& tables = Tables();
  // Never more characters than bytes: written in place, then cut to what was written.
  text.resize(bytes.size());
  char16_t* const first = text.data();
  char16_t* out = first;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      *out++ = static_cast<char16_t>(b);
      continue;
    }
    if (IsCp932LeadByte(b) && i + 1 < bytes.size()) {
      auto t = static_cast<unsigned char>(bytes[i + 1]);
      if (IsTrailByte(t)) {
        char16_t c = tables.pair[b * 256 + t];
        if (c != kNoChar) {
          *out++ = c;
          ++i;
          continue;
        }
      }
    }
    char16_t c = tables.single[b];
    *out++ = c != kNoChar ? c : static_cast<char16_t>(kLoneByteBase + b);
  }
  text.resize(static_cast<std::size_t>(out - first));
}

std::string EncodeCp932(std::u16string_view text) {
  std::string bytes;
  EncodeCp932Append(text, bytes);
  return bytes;
}

void EncodeCp932Append(std::u16string_view text, std::string& bytes) {
  const Cp932Tables& tables = Tables();
  auto pairs = [&](int lead, int first) {
    return IsTrailByte(static_cast<unsigned char>(first)) &&
           tables.pair[lead * 256 + first] != kNoChar;
  };
  // At most two bytes a character: written in place, then cut to what was written.
  const std::size_t before = bytes.size();
  bytes.resize(before + text.size() * 2);
  char* const first = bytes.data();
  char* out = first + before;
  int lone_lead = -1;  // a lead byte just written on its own
  for (char16_t c : text) {
    const int lead = lone_lead;
    lone_lead = -1;
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c >= kLoneByteBase && c <= kLoneByteBase + 0xFF) {
      *out++ = static_cast<char>(c - kLoneByteBase);
      if (IsCp932LeadByte(static_cast<unsigned char>(c - kLoneByteBase))) {
        lone_lead = c - kLoneByteBase;
      }
    } else if (std::uint16_t code = tables.encode[c]; code != 0) {
      // (No character from U+0080 on has code 0, so 0 marks one code page 932 lacks.)
      // A lead byte that stood alone in the bytes read did not pair with the code that
      // followed it. A character with two codes would be written with the one Windows writes,
      // which may pair with that lead byte and read back as another character; it then keeps
      // a code that does not pair.
      if (lead >= 0 && code > 0xFF && pairs(lead, code >> 8)) {
        if (auto others = tables.otherCodes.find(c); others != tables.otherCodes.end()) {
          for (std::uint16_t other : others->second) {
            if (!pairs(lead, other >> 8)) {
              code = other;
              break;
            }
          }
        }
      }
      if (code > 0xFF) *out++ = static_cast<char>(code >> 8);
      *out++ = static_cast<char>(code & 0xFF);
    } else {
      *out++ = '?';
    }
  }
  bytes.resize(static_cast<std::size_t>(out - first));
}

// For example, U+DC81 followed by "A" is written as 81 41, which reads back as the single
// character U+3001.
std::u16string StoredForm(std::u16string_view text) { return DecodeCp932(EncodeCp932(text)); }

int Cp932Width(char16_t c) {
  if (c < 0x80 || (c >= kLoneByteBase && c <= kLoneByteBase + 0xFF)) return 1;
  const Cp932Tables& tables = Tables();
  if (!tables.encodable[c]) return 1;
  return tables.encode[c] > 0xFF ? 2 : 1;
}

std::u16string Utf8ToText(std::string_view utf8) {
  std::u16string text;
  text.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    int length = b < 0x80           ? 1
                 : (b >> 5) == 0x6  ? 2
                 : (b >> 4) == 0xE  ? 3
                 : (b >> 3) == 0x1E ? 4
                                    : 0;
    char32_t cp = length == 1   ? b
                  : length == 2 ? (b & 0x1F)
                  : length == 3 ? (b & 0x0F)
                                : (b & 0x07);
    bool valid = length > 0 && i + length <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      auto cb = static_cast<unsigned char>(utf8[i + k]);
      if ((cb & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cb & 0x3F);
    }
    if (valid) {
      // Indexed by length: the smallest value that needs that many bytes. It turns down overlong
      // forms such as C0 80, which would otherwise decode to U+0000.
      static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
      valid = cp >= kMinimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!valid) {
      // Gives up one byte and retries at the next, so a cut-off E3 81 at the end becomes 0xDCE3,
      // 0xDC81.
      text.push_back(static_cast<char16_t>(kLoneByteBase + b));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper bits give 0xD83D and its lower ten bits 0xDE00.
      cp -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return text;
}

std::string TextToUtf8(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Pairs are tested before lone units because the low half of a pair may lie in 0xDC80 to
    // 0xDCFF too: U+10080 is D800 DC80, and its second unit must not go out as a raw byte.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
      utf8.push_back(static_cast<char>(cp - kLoneByteBase));
      continue;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      utf8.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace v4
