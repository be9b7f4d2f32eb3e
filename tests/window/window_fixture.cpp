#include "window_fixture.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <filesystem>

#include "app/window/settings_location.hpp"
#include "io/errors.hpp"

namespace v4::window::test {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return !suffix.empty() && text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

constexpr std::chrono::seconds kPatience{10};

}  // namespace

void GateFileSystem::PauseAt(Operation operation, std::string suffix) {
  std::lock_guard lock(mutex_);
  pauseArmed_ = true;
  pauseOperation_ = operation;
  pauseSuffix_ = std::move(suffix);
  paused_ = false;
  released_ = false;
}

bool GateFileSystem::WaitUntilPaused() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [this] { return paused_; });
}

void GateFileSystem::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void GateFileSystem::FailOpenWriteAt(std::string suffix) {
  std::lock_guard lock(mutex_);
  failSuffix_ = std::move(suffix);
}

void GateFileSystem::ReadOnlyBelow(std::string top) {
  std::lock_guard lock(mutex_);
  readOnlyTop_ = std::move(top);
}

bool GateFileSystem::IsOnReadOnlyVolume(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    if (!readOnlyTop_.empty() && path.compare(0, readOnlyTop_.size(), readOnlyTop_) == 0) {
      return true;
    }
  }
  return ForwardingFileSystem::IsOnReadOnlyVolume(path);
}

void GateFileSystem::Gate(Operation operation, const std::string& path) {
  std::unique_lock lock(mutex_);
  if (operation == Operation::kOpenWrite && EndsWith(path, failSuffix_)) {
    ThrowFileError("open", path, EACCES);
  }
  if (!pauseArmed_ || operation != pauseOperation_ || !EndsWith(path, pauseSuffix_)) return;
  pauseArmed_ = false;
  paused_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return released_; });
}

std::vector<DirectoryEntry> GateFileSystem::List(const std::string& directory) {
  Gate(Operation::kList, directory);
  return inner().List(directory);
}
std::unique_ptr<InputFile> GateFileSystem::OpenRead(const std::string& path) {
  Gate(Operation::kOpenRead, path);
  return inner().OpenRead(path);
}
std::unique_ptr<OutputFile> GateFileSystem::OpenWrite(const std::string& path, WriteMode mode) {
  Gate(Operation::kOpenWrite, path);
  return inner().OpenWrite(path, mode);
}
std::unique_ptr<OutputFile> GateFileSystem::OpenWriteKeeping(const std::string& path,
                                                             std::int64_t keep) {
  Gate(Operation::kOpenWrite, path);
  return inner().OpenWriteKeeping(path, keep);
}

WindowFixture::WindowFixture()
    : settingsDir(root / "settings"),
      newPatternDir(root / "new/"),
      drive(root / "drive"),
      state(fs),
      history(WindowSettingsFile(settingsDir)) {
  std::filesystem::create_directories(settingsDir);
  std::filesystem::create_directories(newPatternDir);
  v4::test::WriteEmptyReferenceLists(newPatternDir);
  std::filesystem::create_directories(drive);
  v4::test::WriteCp932(settingsDir + "/Patdat32.ini", "[PATDAT]\n" + newPatternDir + "\n");
  v4::test::WriteBytes(root / "file.txt", "not a folder");
  state.settingsDir = settingsDir;
}

WindowFixture::~WindowFixture() {
  fs.Release();  // a test that failed half-way must not leave the run waiting
  window.reset();
}

std::vector<DriveEntry> WindowFixture::Drives() const {
  return {{"drive", drive}, {"missing", root / "missing"}, {"file", root / "file.txt"}};
}

std::string WindowFixture::DrivePath(const std::string& relative) const {
  return drive + "/" + relative;
}

void WindowFixture::AddDataSet(const std::string& relative_folder) {
  const std::string folder = relative_folder.empty() ? drive : DrivePath(relative_folder);
  v4::test::WriteCp932(folder + "/N1A.TXT",
                       "  1,   1.50,1,2,3,0,0,0\n"
                       "  2,   3.20,0,3,1,0,0,0\n");
}

void WindowFixture::Open() { Open(Drives(), 0); }

void WindowFixture::Open(std::vector<DriveEntry> drives, int current) {
  StartedWindow started = StartWindow(state, Services(), std::move(drives), current);
  ASSERT_TRUE(started.window) << "start-up refused";
  window = std::move(started.window);
  QObject::connect(window.get(), &MainWindow::ProgramEnded,
                   [this](int status) { endedWith.push_back(status); });
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

QString WindowFixture::MessageLine() const { return Control<QLabel>("Label3")->text(); }

bool WindowFixture::WaitUntilIdle() {
  return QTest::qWaitFor([this] { return !window->IsRunning(); },
                         static_cast<int>(std::chrono::milliseconds(kPatience).count()));
}

bool WindowFixture::ExecuteAndWait() {
  QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
  return WaitUntilIdle();
}

}  // namespace v4::window::test
