// Loggers by target: the registered one, one made from the default logger under the target, and,
// once every logger has been dropped (as at process exit, while a call may still be closing), one
// that writes nowhere.
#include "core/runtime/named_logger.h"

#include <gtest/gtest.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "core/call/call_log.h"

namespace orvix_core {
namespace {

TEST(NamedLogger, RegisteredThenMadeFromTheDefaultThenNowhere) {
  const auto saved_default = spdlog::default_logger();
  std::ostringstream seen;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(seen);
  sink->set_pattern("%n %v");
  auto own = std::make_shared<spdlog::logger>("orvix_core", sink);
  spdlog::drop("orvix_core");  // made by an earlier test's engine
  spdlog::register_logger(own);
  EXPECT_EQ(call::call_log(), own);
  spdlog::drop("orvix_core");

  // Without a logger of its own a target writes through the default logger's sinks, under its
  // own name: the process's filter judges records by it.
  auto root = std::make_shared<spdlog::logger>("", sink);
  root->set_level(spdlog::level::info);
  spdlog::set_default_logger(root);
  const auto made = call::call_log();
  EXPECT_EQ(made->name(), "orvix_core");
  EXPECT_EQ(made->level(), spdlog::level::info);
  EXPECT_EQ(call::call_log(), made) << "made once, then registered";
  made->info("joined");
  made->debug("too detailed");
  EXPECT_EQ(seen.str(), "orvix_core joined\n");

  spdlog::drop_all();  // drops the default logger too
  ASSERT_EQ(spdlog::default_logger(), nullptr);
  const auto nowhere = call::call_log();
  ASSERT_NE(nowhere, nullptr);
  nowhere->info("left the room took={}ms", 12);  // must not crash
  EXPECT_EQ(named_logger("orvix_core::screen"), nowhere) << "one logger for every target";

  spdlog::set_default_logger(saved_default);
}

}  // namespace
}  // namespace orvix_core
