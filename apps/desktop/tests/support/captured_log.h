// The program's log during a test, caught in memory: the default logger writes "level name: text"
// lines from `level` up into a text the test can show or search. The text lives as long as the
// process: a call's peer connections still log through the sink after the test has ended, down
// to the static destructors at exit.
//
//   desktop_test::CapturedLog log_{spdlog::level::debug};
//   ASSERT_TRUE(executor.run_until(joined, 20s)) << log_.text();
#pragma once

#include <spdlog/common.h>

#include <sstream>
#include <string>

namespace desktop_test {

class CapturedLog {
 public:
  explicit CapturedLog(spdlog::level::level_enum level = spdlog::level::info);
  // Drops the loggers; what was caught stays readable.
  ~CapturedLog();
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  [[nodiscard]] std::string text() const { return stream_.str(); }

 private:
  std::ostringstream& stream_;
};

}  // namespace desktop_test
