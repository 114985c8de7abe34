// Renders sample windows into PNG files so that their look can be checked without the
// program: ui_screenshots <folder> [name ...] (all windows when no name is given).
#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "UiScreenshots.h"
#include "foundation/Globale_ProgramState.h"
#include "output/forms/OutputSettingsFrames_Install.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  UpdateCaptionGradientColor();  // as the program's set-up does
  InstallOutputSettingsFrames();  // the frames the settings and server windows host
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [name ...]\n", argv[0]);
    for (const TScreenshotWindow& w : ScreenshotWindows()) std::fprintf(stderr, "  %s\n", w.Name);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  // A sample that writes a file by a relative name writes it here, never into the sources.
  QTemporaryDir scratch;
  if (scratch.isValid()) std::filesystem::current_path(scratch.path().toStdString(), ec);
  std::set<std::string> wanted(argv + 2, argv + argc);
  const bool every = wanted.empty();  // the set empties as the named ones are written

  int failures = 0;
  for (const TScreenshotWindow& entry : ScreenshotWindows()) {
    if (!every && !wanted.count(entry.Name)) continue;
    wanted.erase(entry.Name);
    std::unique_ptr<QWidget> window = entry.Factory();
    window->show();
    QApplication::processEvents();
    const std::filesystem::path file = folder / (std::string(entry.Name) + ".png");
    if (window->grab().save(QString::fromStdString(file.string()), "PNG")) {
      std::printf("%s\n", file.c_str());
    } else {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      ++failures;
    }
    window->hide();
  }
  for (const std::string& name : wanted) {
    std::fprintf(stderr, "no window named %s\n", name.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
