/*
 * Keeps one count of engine teardown threads for the whole process and waits on it, for up to 10
 * s, after the last test.
 */
#include "apps/desktop/tests/support/engine_teardowns.h"

#include <gtest/gtest.h>

#include <chrono>

namespace desktop_test {

const std::shared_ptr<orvix_core::call::DetachedThreads>& engine_teardowns() {
  static const auto threads = std::make_shared<orvix_core::call::DetachedThreads>();
  return threads;
}

namespace {

class EngineTeardownEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_TRUE(engine_teardowns()->wait(std::chrono::seconds(10)))
        << "a call engine was still being torn down when the tests ended";
  }
};

// Registered during static initialisation, before the tests run; GoogleTest owns the environment
// and deletes it.
[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineTeardownEnvironment);

}  // namespace
}  // namespace desktop_test
