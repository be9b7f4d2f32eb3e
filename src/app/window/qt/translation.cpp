/*
 * Loads two Japanese catalogues once, at construction, and keeps in a flag for each whether that
 * worked; lookup, installation and removal go by these flags, so under any other locale they do
 * nothing beyond handing back the source text.
 */
#include "app/window/qt/translation.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace v4::window {

WindowTranslation::WindowTranslation(const QLocale& locale)
    : japanese_(locale.language() == QLocale::Japanese) {
  if (!japanese_) return;
  // Built into the program, so that it is there wherever the program is.
  ownLoaded_ = own_.load(QStringLiteral(":/i18n/v4convert_ja.qm"));
  toolkitLoaded_ = toolkit_.load(QStringLiteral("qtbase_ja"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

WindowTranslation::~WindowTranslation() {
  // Gone with the application, when that went first.
  if (!installed_ || QCoreApplication::instance() == nullptr) return;
  if (ownLoaded_) QCoreApplication::removeTranslator(&own_);
  if (toolkitLoaded_) QCoreApplication::removeTranslator(&toolkit_);
}

QString WindowTranslation::Text(const char* context, const char* source) const {
  if (ownLoaded_) {
    const QString translated = own_.translate(context, source);
    // An empty result means the catalogue has no entry for this pair, so the source text is used.
    if (!translated.isEmpty()) return translated;
  }
  return QString::fromUtf8(source);
}

void WindowTranslation::Install() {
  if (installed_) return;
  installed_ = true;
  // Qt searches the translator installed last first, so the toolkit's catalogue comes before this
  // one.
  if (ownLoaded_) QCoreApplication::installTranslator(&own_);
  if (toolkitLoaded_) QCoreApplication::installTranslator(&toolkit_);
}

}  // namespace v4::window
