// Qt's own messages reach the process's log through the same filter.

#include "apps/desktop/src/services/logging/log_setup.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvix_desktop::logging {
namespace {

namespace fs = std::filesystem;

Q_LOGGING_CATEGORY(kXcbCategory, "qt.qpa.xcb")

TEST(QtLogBridgeDeathTest, QtMessagesAreFilteredIntoTheLogFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child is a new run of this binary: the folder's name must not depend on the pid.
  const fs::path state =
      fs::temp_directory_path() / ("orvix-qt-log-test-" + std::to_string(::getuid()));
  // The folder has the same name on each run by one user, so an old log must go first, or its
  // lines could satisfy the searches below.
  fs::remove_all(state);
  const std::string state_text = state.string();
  // The child does all the logging and its exit code is the first check: 3 means no log file was
  // installed, 0 that the messages were sent and spdlog was shut down before the exit.
  EXPECT_EXIT(
      {
        auto installed = install_logging({.filter_variable = "qt=warn,qt.qpa=info",
                                          .xdg_state_home = state_text.c_str(),
                                          .stderr_is_terminal = false});
        if (!installed || !installed->file) std::exit(3);
        start_log_file();
        qWarning("plain warning");
        qDebug("plain debug");
        qCInfo(kXcbCategory) << "xcb info";
        qCDebug(kXcbCategory) << "xcb debug";
        spdlog::shutdown();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in(state / "Orvix" / "Logs" / "orvix.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find(" qt: plain warning\n"), std::string::npos) << log;
  // The longer prefix decides: under "qt=warn" alone this info line would be dropped, but
  // "qt.qpa=info" covers qt.qpa.xcb.
  EXPECT_NE(log.find(" qt.qpa.xcb: xcb info\n"), std::string::npos) << log;
  // Both debug messages contain this word, so one search covers them.
  EXPECT_EQ(log.find("debug"), std::string::npos) << log;
  fs::remove_all(state);
}

}  // namespace
}  // namespace orvix_desktop::logging
