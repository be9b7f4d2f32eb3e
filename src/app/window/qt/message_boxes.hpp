#pragma once

#include <QString>
#include <memory>

#include "app/window/window_view.hpp"

class QMessageBox;
class QWidget;

namespace v4::window {

// Every message box of the window goes through one of these, so that tests can answer them
// without a person.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows `text` with an OK button and returns once the box is closed. `parent` may be null
  // (before the window exists).
  virtual void Show(QWidget* parent, MessageIcon icon, const QString& text) = 0;
  // Shows `text` with a button captioned `choice` beside OK, OK the default; true when `choice`
  // was pressed.
  virtual bool Ask(QWidget* parent, MessageIcon icon, const QString& text,
                   const QString& choice) = 0;
};

// The message box as the user sees it: the window caption as its title, the icon, one OK
// button, the window's font.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, MessageIcon icon, const QString& text);

// Shows real, modal message boxes.
class DialogPresenter : public MessagePresenter {
 public:
  void Show(QWidget* parent, MessageIcon icon, const QString& text) override;
  bool Ask(QWidget* parent, MessageIcon icon, const QString& text, const QString& choice) override;
};

}  // namespace v4::window
