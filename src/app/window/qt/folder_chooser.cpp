/*
 * Runs the toolkit's folder dialog and turns its empty result, which means the user cancelled,
 * into no value.
 */
#include "app/window/qt/folder_chooser.hpp"

#include <QFileDialog>

namespace v4::window {

std::optional<QString> DialogFolderChooser::Choose(QWidget* parent, const QString& start) {
  const QString folder = QFileDialog::getExistingDirectory(
      parent, tr("Select the folder to convert"), start, QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

}  // namespace v4::window
