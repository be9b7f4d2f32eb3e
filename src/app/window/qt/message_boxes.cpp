/*
 * Builds the window's modal message boxes through one factory, so notices and questions share
 * title, font and default button; both presenter methods block in exec() until the box closes.
 */
#include "app/window/qt/message_boxes.hpp"

#include <QMessageBox>
#include <QPushButton>

#include "app/window/qt/main_window.hpp"
#include "run/messages.hpp"

namespace v4::window {

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, MessageIcon icon,
                                            const QString& text) {
  QMessageBox::Icon box_icon = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::kNone:
      break;
    case MessageIcon::kExclamation:
      box_icon = QMessageBox::Warning;
      break;
    case MessageIcon::kCritical:
      box_icon = QMessageBox::Critical;
      break;
  }
  auto box = std::make_unique<QMessageBox>(box_icon, QString::fromUtf8(kWindowCaption), text,
                                           QMessageBox::Ok, parent);
  box->setFont(WindowFont());
  // Enter therefore presses OK, which Ask reports as false.
  box->setDefaultButton(QMessageBox::Ok);
  return box;
}

void DialogPresenter::Show(QWidget* parent, MessageIcon icon, const QString& text) {
  // The temporary owner lives until the statement ends, so the box is destroyed only after exec()
  // returns.
  MakeMessageBox(parent, icon, text)->exec();
}

bool DialogPresenter::Ask(QWidget* parent, MessageIcon icon, const QString& text,
                          const QString& choice) {
  std::unique_ptr<QMessageBox> box = MakeMessageBox(parent, icon, text);
  // The box owns this button, so `chosen` must not be used after `box` is gone.
  QPushButton* chosen = box->addButton(choice, QMessageBox::ActionRole);
  box->exec();
  return box->clickedButton() == static_cast<QAbstractButton*>(chosen);
}

}  // namespace v4::window
