#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace v4::window {

enum class MessageIcon { kNone, kExclamation, kCritical };

// The controls WindowBehaviour enables, disables and gives the focus to.
enum class Control {
  kExecute,     // Command1
  kExit,        // Command2
  kDriveList,   // Drive2
  kBackground,  // Picture1
};

// What the progress band shows during a run.
struct RunProgressView {
  std::string folder;     // the folder searched, or the data set begun last (UTF-8)
  bool counted = false;   // false while the search goes on: the bar only says busy
  std::size_t done = 0;   // data sets finished
  std::size_t found = 0;  // data sets the search listed
};

// The message boxes, which are there before the window is.
class MessageView {
 public:
  virtual ~MessageView() = default;
  // Shows `text` (UTF-8) with the icon and one OK button; returns once the box is closed.
  virtual void ShowMessage(MessageIcon icon, const std::string& text) = 0;
  // Shows `text` with a button captioned `choice` beside OK; true when `choice` was pressed.
  // A view without such boxes shows the text with OK alone.
  virtual bool AskWithChoice(MessageIcon icon, const std::string& text,
                             const std::string& /*choice*/) {
    ShowMessage(icon, text);
    return false;
  }
  // The folder chooser before the window is there, beginning at `start` (empty: where the
  // platform begins, the home folder): the folder chosen, absolute, or nothing when the choice
  // was cancelled.
  virtual std::optional<std::string> ChooseFolderAtStart(const std::string& /*start*/) {
    return std::nullopt;
  }
};

// What WindowBehaviour asks of the window it drives. Every call comes from the thread the
// window runs on; texts are UTF-8.
class WindowView : public MessageView {
 public:
  // Label3, the message line.
  virtual void SetMessageLine(const std::string& text) = 0;
  // Drive2: `folders` in order, then `chooser_entry`, the entry that opens the folder chooser;
  // `selected` is the entry selected (-1 for none). Changes no selection of its own.
  virtual void SetDriveList(const std::vector<std::string>& folders,
                            const std::string& chooser_entry, int selected) = 0;
  virtual void EnableControl(Control control, bool enabled) = 0;
  virtual void FocusControl(Control control) = 0;
  // The busy pointer over the window.
  virtual void SetBusy(bool busy) = 0;
  // Shows the progress band with a bar that only says busy, or hides and empties it.
  virtual void ShowRunProgress(bool shown) = 0;
  virtual void SetRunProgress(const RunProgressView& progress) = 0;
  // While on, the view calls WindowBehaviour::PollRun every layout::kProgressIntervalMs.
  virtual void SetPolling(bool on) = 0;
  // The platform's folder chooser, beginning at `start`: the folder chosen, absolute and without
  // "." or ".." steps, or nothing when the choice was cancelled.
  virtual std::optional<std::string> ChooseFolder(const std::string& start) = 0;
  // Closes the window; the program ends with `exit_status`.
  virtual void EndProgram(int exit_status) = 0;
};

}  // namespace v4::window
