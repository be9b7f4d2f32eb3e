#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>

class QWidget;

namespace v4::window {

// The platform's folder chooser behind a seam, so that tests can answer it without a person.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  // Lets the user choose a folder, beginning at `start`; the folder chosen, or nothing when the
  // choice was cancelled.
  virtual std::optional<QString> Choose(QWidget* parent, const QString& start) = 0;
};

// The platform's own folder chooser, modal over `parent`.
class DialogFolderChooser : public FolderChooser {
  Q_DECLARE_TR_FUNCTIONS(v4::window::DialogFolderChooser)
 public:
  std::optional<QString> Choose(QWidget* parent, const QString& start) override;
};

}  // namespace v4::window
