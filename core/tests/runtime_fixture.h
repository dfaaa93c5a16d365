// A runtime for the task tests: started in SetUp with the test's options, and `run`/`join`
// helpers that block the test thread until a task ends (a task that hangs fails the test).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "core/runtime/runtime.h"
#include "core/runtime/testing/block_on.h"

namespace orvix_core::runtime::testing {

class RuntimeFixture : public ::testing::Test {
 protected:
  explicit RuntimeFixture(RuntimeOptions options) : options_(std::move(options)) {}

  void SetUp() override {
    auto started = Runtime::start(options_);
    ASSERT_TRUE(started) << started.error();
    runtime_ = std::move(*started);
  }

  template <class T>
  TaskResult<T> run(Awaitable<T> body) {
    auto result = block_on(runtime_->executor(), std::move(body));
    EXPECT_TRUE(result.has_value()) << "the task did not end";
    return result ? std::move(*result) : std::unexpected(TaskError{TaskEnd::Failed, "hung"});
  }

  template <class T>
  TaskResult<T> join(JoinHandle<T> handle) {
    auto outer = run(handle.join());
    return outer ? std::move(*outer) : std::unexpected(outer.error());
  }

  const RuntimeOptions options_;
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace orvix_core::runtime::testing
