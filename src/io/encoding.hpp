#pragma once

#include <string>
#include <string_view>

namespace v4 {

// Text in memory is UTF-16 with one unit per code page 932 character. A byte that does not
// decode becomes the lone surrogate U+DC00 + byte, so every file round-trips: the bytes
// written for its text are as long and read back as the same text, and they are the same bytes
// unless a character has two codes (see EncodeCp932).

// Code page 932 bytes to text.
std::u16string DecodeCp932(std::string_view bytes);
// The same into `text`, which it replaces, reusing its room: a reader that decodes field after
// field into one text allocates only while its fields grow.
void DecodeCp932Into(std::string_view bytes, std::u16string& text);

// Text to code page 932 bytes. Characters with two codes take the one Windows writes
// (U+FFE2 as 81CA, the NEC/IBM duplicates as FAxx). A character code page 932 lacks becomes "?".
std::string EncodeCp932(std::u16string_view text);
// The same, appended to `bytes`: a writer encodes into its buffer without a string per piece.
void EncodeCp932Append(std::u16string_view text, std::string& bytes);

// The text as it reads back from the bytes it is written as. A text put together from pieces
// may hold a lead byte that stood alone at the end of one piece in front of a character whose
// code then pairs with it; a name is looked up and stored in this form, so that the record
// written for it is found again.
std::u16string StoredForm(std::u16string_view text);

// Number of code page 932 bytes of one character (1 or 2).
int Cp932Width(char16_t c);

// True for a byte that starts a double-byte character in code page 932.
bool IsCp932LeadByte(unsigned char byte);

// UTF-8 (as file names and command lines use on Linux) to text and back. Bytes that are not
// valid UTF-8 take the same lone-surrogate form as above, so a name survives the round trip.
std::u16string Utf8ToText(std::string_view utf8);
std::string TextToUtf8(std::u16string_view text);

}  // namespace v4
