#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/window/folder_history.hpp"
#include "app/window/qt/ini_folder_history.hpp"
#include "app/window/qt/main_window.hpp"
#include "app/window/qt/message_boxes.hpp"
#include "app/window/qt/window_start.hpp"
#include "gate_file_system.hpp"
#include "support/test_files.hpp"

namespace v4::window::test {

// The name of a parameterised case: the `name` of its parameter.
struct CaseNamer {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param_info) const {
    return param_info.param.name;
  }
};
inline constexpr CaseNamer CaseName{};

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    had_ = qEnvironmentVariableIsSet(name);
    old_ = qgetenv(name);
    if (value == nullptr) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  ~ScopedEnvironment() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// Answers every message box at once and remembers what it showed.
class RecordingPresenter : public MessagePresenter {
 public:
  struct Message {
    MessageIcon icon;
    std::string text;  // UTF-8
    bool hasParent;
  };
  void Show(QWidget* parent, MessageIcon icon, const QString& text) override {
    shown.push_back({icon, text.toStdString(), parent != nullptr});
  }
  // Answers a box with a choice as `choose` says.
  bool Ask(QWidget* parent, MessageIcon icon, const QString& text, const QString&) override {
    Show(parent, icon, text);
    return choose;
  }
  std::vector<Message> shown;
  bool choose = false;
};

// Answers the folder chooser with the folders queued, one a call, and with a cancel once they
// are used up; remembers where each call began.
class ScriptedChooser : public FolderChooser {
 public:
  std::optional<QString> Choose(QWidget* parent, const QString& start) override {
    starts.push_back(start.toStdString());
    hadParent = parent != nullptr;
    if (answers.empty()) return std::nullopt;
    QString answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<QString> answers;
  std::vector<std::string> starts;  // UTF-8
  bool hadParent = false;
};

// A temp folder with a settings folder whose "Patdat32.ini" names an (empty) new pattern-data
// directory, and a drive folder to convert.
struct WindowFixture {
  WindowFixture();
  ~WindowFixture();

  // The stand-ins the window is made with.
  WindowServices Services() { return {messages, chooser, history, console, jobs, screen}; }
  // Start-up and the window, shown and exposed, over `drives` (default: Drives()).
  void Open();
  void Open(std::vector<DriveEntry> drives, int current);
  // The drive folder, and the entries the tests choose from: the drive, a folder that is not
  // there, and a regular file.
  std::vector<DriveEntry> Drives() const;
  std::string DrivePath(const std::string& relative) const;
  // A data set of the old version: a non-empty "N1A.TXT".
  void AddDataSet(const std::string& relative_folder);

  template <typename T>
  T* Control(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  QString MessageLine() const;
  // Presses Execute and waits until the run has ended.
  bool ExecuteAndWait();
  bool WaitUntilIdle();

  v4::test::TempDir root;
  std::string settingsDir;
  std::string newPatternDir;
  std::string drive;
  GateFileSystem fs;
  ConversionState state;
  RecordingPresenter messages;
  ScriptedChooser chooser;
  IniFolderHistoryStore historyStore;  // in the settings folder, as the program keeps it
  FolderHistory history;
  std::ostream* console = nullptr;   // none: as when not started from a terminal
  unsigned jobs = 1;                 // the data sets a run converts at once
  std::optional<ScreenArea> screen;  // none: the offscreen platform's screen
  std::unique_ptr<MainWindow> window;
  std::vector<int> endedWith;  // the exit statuses of ProgramEnded, in order
};

}  // namespace v4::window::test
