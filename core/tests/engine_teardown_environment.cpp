// A call engine ends on a detached thread of its own once its owner lets it go. Every such
// teardown has to be over before the test process ends: one still running at exit outlives the
// libraries it uses, whose exit-time clean-up frees what its threads still hold.

#include <gtest/gtest.h>

#include <chrono>

#include "core/call/detached_thread.h"

namespace {

class EngineTeardownEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_TRUE(orvix_core::call::wait_for_detached_threads(std::chrono::seconds(10)))
        << "a call engine was still being torn down when the tests ended";
  }
};

[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineTeardownEnvironment);

}  // namespace
