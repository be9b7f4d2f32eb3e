#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace v4 {

// The program's messages (failures, warnings, the command line's own words) are written in
// English in the code and translated through the message catalog "v4convert": Japanese under a
// ja locale, English under any other and wherever a catalog or the locale itself is missing.
// The system's own result texts ("変換が正常に終了しました。" and the others) are no messages
// in this sense; they stay exactly as they are in every locale.

// The message `message_id` in the user's language, with "{1}", "{2}", … replaced by `args` in
// order (a translation may place them differently).
std::string Tr(const char* message_id, std::initializer_list<std::string_view> args = {});

// The message for a count `n`, as Tr: in English `singular` when n is 1, else `plural`; a
// translation chooses the form its language's rules give for n (Japanese has one).
std::string TrPlural(const char* singular, const char* plural, std::uint64_t n,
                     std::initializer_list<std::string_view> args = {});

// Marks a message that is translated later, where it is used (Tr(text) then gives the
// translation); the text itself is returned unchanged.
constexpr const char* TrLater(const char* message_id) { return message_id; }

// Chooses the language of the messages. On Linux from the environment (LC_ALL, LC_MESSAGES,
// LANG, and LANGUAGE as gettext takes it), with the catalogs found beside the program: "locale"
// in its own folder (the build tree) or "../share/locale" (an installed program). Only the
// messages follow the locale: numbers and everything else keep the C locale's rules. On Windows
// the catalogs are built into the program and the user's UI language chooses, unless
// V4CONVERT_LANG or LANGUAGE names a language ("ja", "en"). Called once, at the start of a front
// end.
void InitMessages();

}  // namespace v4
