// Fakes of the running parts of a call, for tests of leaving and announcing.
//
//   std::promise<void> finish;
//   auto t = std::make_unique<FakeTranscriber>(4, finish.get_future().share());
//   ...  finish.set_value();   // the last recognition ends now
//
// Thread-safe where the engine calls them from its runtime and blocking pool.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "core/call/call_parts.h"

namespace orvix_core::call::testing {

// A local transcription whose last recognition ends when the test says.
class FakeTranscriber final : public RunningTranscriber {
 public:
  FakeTranscriber(std::uint64_t generation, std::shared_future<void> finish)
      : generation_(generation), finish_(std::move(finish)) {}
  std::uint64_t generation() const override { return generation_; }
  void close_input() override { *input_closed = true; }
  void finish_blocking() override { finish_.wait(); }

  // Shared, so a test can still look after the engine has destroyed the fake.
  std::shared_ptr<std::atomic<bool>> input_closed = std::make_shared<std::atomic<bool>>(false);

 private:
  std::uint64_t generation_;
  std::shared_future<void> finish_;
};

// A recording that stops with the outcome given.
class FakeRecording final : public RunningRecording {
 public:
  FakeRecording(std::string path, std::expected<SavedRecording, std::string> outcome)
      : path_(std::move(path)), outcome_(std::move(outcome)) {}
  std::string path() const override { return path_; }
  void raise_stop() override { *stop_raised = true; }
  std::expected<SavedRecording, std::string> stop_blocking() override { return outcome_; }

  // Shared, so a test can still look after the engine has destroyed the fake.
  std::shared_ptr<std::atomic<bool>> stop_raised = std::make_shared<std::atomic<bool>>(false);

 private:
  std::string path_;
  std::expected<SavedRecording, std::string> outcome_;
};

}  // namespace orvix_core::call::testing
