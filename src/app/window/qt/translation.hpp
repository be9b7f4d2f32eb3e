#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace v4::window {

// The Qt view's own texts (the help of its command line, the folder chooser's title) in the
// user's language: Japanese under a Japanese locale, English (the texts as the sources write
// them) under any other, or where the catalogue is missing. The behaviour's texts come from the
// core's catalogs (Tr), which follow the same locale; the system's own texts (the captions, the
// result texts, the refusal) are Japanese in every locale and are not translated. The toolkit's
// texts (the folder chooser) follow the same choice where its catalogue is installed.
class WindowTranslation {
 public:
  // Loads the catalogues; usable before the application object exists.
  explicit WindowTranslation(const QLocale& locale = QLocale());
  ~WindowTranslation();
  WindowTranslation(const WindowTranslation&) = delete;
  WindowTranslation& operator=(const WindowTranslation&) = delete;

  bool Japanese() const { return japanese_; }

  // The text in the chosen language, also before Install().
  QString Text(const char* context, const char* source) const;

  // Puts the catalogues into the running application, for every tr() from then on; they are
  // taken out again when this object goes.
  void Install();

 private:
  bool japanese_ = false;
  QTranslator own_;
  QTranslator toolkit_;
  bool ownLoaded_ = false;
  bool toolkitLoaded_ = false;
  bool installed_ = false;
};

}  // namespace v4::window
