#include "window_fixture.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/window/qt/settings_location.hpp"

namespace v4::window::test {

WindowFixture::WindowFixture()
    : settingsDir(root / "settings"),
      newPatternDir(root / "new/"),
      drive(root / "drive"),
      state(fs),
      historyStore(WindowSettingsFile(settingsDir)),
      history(historyStore) {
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
  // endedWith is declared after window and would be destroyed before it, so the window goes first,
  // while its ProgramEnded handler still has a list to write to.
  window.reset();
}

std::vector<DriveEntry> WindowFixture::Drives() const {
  return {{"drive", drive}, {"missing", root / "missing"}, {"file", root / "file.txt"}};
}

std::string WindowFixture::DrivePath(const std::string& relative) const {
  return drive + "/" + relative;
}

void WindowFixture::AddDataSet(const std::string& relative_folder) {
  // An empty name means the drive folder itself: "" gives drive/N1A.TXT, "a" gives
  // drive/a/N1A.TXT.
  const std::string folder = relative_folder.empty() ? drive : DrivePath(relative_folder);
  v4::test::WriteCp932(folder + "/N1A.TXT",
                       "  1,   1.50,1,2,3,0,0,0\n"
                       "  2,   3.20,0,3,1,0,0,0\n");
}

void WindowFixture::Open() { Open(Drives(), 0); }

void WindowFixture::Open(std::vector<DriveEntry> drives, int current) {
  StartedWindow started = StartWindow(state, Services(), std::move(drives), current);
  // A failed ASSERT only leaves this function; the calling test carries on.
  ASSERT_TRUE(started.window) << "start-up refused";
  window = std::move(started.window);
  QObject::connect(window.get(), &MainWindow::ProgramEnded,
                   [this](int status) { endedWith.push_back(status); });
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

QString WindowFixture::MessageLine() const { return Control<QLabel>("Label3")->text(); }

bool WindowFixture::WaitUntilIdle() {
  // qWaitFor keeps processing events while it polls, and gives false once kPatience runs out.
  return QTest::qWaitFor([this] { return !window->IsRunning(); },
                         static_cast<int>(std::chrono::milliseconds(kPatience).count()));
}

bool WindowFixture::ExecuteAndWait() {
  QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
  return WaitUntilIdle();
}

}  // namespace v4::window::test
