#pragma once

namespace v4 {

// The system's own texts, exactly as the old program shows them (UTF-8 here).
inline constexpr const char* kWindowCaption = "旧Ｖｅｒ -> Ｖｅｒ４ 変換プログラム";
inline constexpr const char* kNoSettingMessage = " PATDAT の設定がありません.";
inline constexpr const char* kInvalidDriveMessage = "指定されたドライブは正しくありません。";
inline constexpr const char* kProgressMessage = "只今変換中！\u3000しばらくお待ちください。";
inline constexpr const char* kConvertedMessage = "変換が正常に終了しました。";
inline constexpr const char* kNothingFoundMessage = "変換データがありませんでした。";

}  // namespace v4
