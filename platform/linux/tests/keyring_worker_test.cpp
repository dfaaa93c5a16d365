// The keyring's calls run in the order asked and never hold their caller past the deadline: a
// call that does not answer (a locked collection with no prompt, a Secret Service that never
// replies) gives NoAnswer, the calls behind it wait their turn, and stopping the waits at quit
// frees every caller at once.

#include "platform/linux/credentials/keyring_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvix_linux::credentials {
namespace {

using namespace std::chrono_literals;

// A keyring call that answers only when the test lets it.
class HeldCall {
 public:
  std::expected<std::string, CredentialError> operator()() {
    released_.wait();
    return "late";
  }
  void release() { release_.set_value(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

// Waits at most `limit` for `future`; a caller that is still held fails the test.
template <class T>
T within(std::future<T>& future, std::chrono::milliseconds limit, const char* what) {
  if (future.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << what << " is still waiting";
    std::abort();  // the held thread would keep the test from ending
  }
  return future.get();
}

TEST(KeyringWorkerTest, AnUnansweredCallEndsAtTheDeadlineAndTheNextOnesKeepTheirOrder) {
  KeyringWorker worker(200ms);
  EXPECT_EQ(*worker.run<std::string>([] { return std::string("token"); }), "token");

  HeldCall held;
  std::mutex mutex;
  std::vector<std::string> ran;
  auto stuck = std::async(std::launch::async, [&] {
    return worker.run<std::string>([&]() -> std::expected<std::string, CredentialError> {
      auto answer = held();
      std::lock_guard lock(mutex);
      ran.push_back("write");
      return answer;
    });
  });
  const auto no_answer = within(stuck, 5s, "the held call's caller");
  ASSERT_FALSE(no_answer);
  EXPECT_EQ(no_answer.error().kind, CredentialError::Kind::NoAnswer);
  EXPECT_EQ(no_answer.error().message, kKeyringNoAnswerText);

  // A removal asked for after the held write waits behind it, and gets no answer either.
  auto behind = std::async(std::launch::async, [&] {
    return worker.run<void>([&]() -> std::expected<void, CredentialError> {
      std::lock_guard lock(mutex);
      ran.push_back("remove");
      return {};
    });
  });
  EXPECT_FALSE(within(behind, 5s, "the call behind it"));
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(ran.empty());
  }
  // Once the keyring answers, both changes land, in the order they were asked for.
  held.release();
  EXPECT_EQ(*worker.run<std::string>([] { return std::string("next"); }), "next");
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, (std::vector<std::string>{"write", "remove"}));
}

TEST(KeyringWorkerTest, StoppingTheWaitsFreesEveryCallerAtOnceAndRefusesLaterCalls) {
  const auto waits = std::make_shared<KeyringWaits>();
  KeyringWorker worker(1h, waits);  // only the stop ends these waits
  KeyringWorker beside(1h, waits);
  // The held call outlives the test on the worker's thread: it owns what it waits on.
  const auto held = std::make_shared<HeldCall>();
  auto stuck = std::async(std::launch::async,
                          [&] { return worker.run<std::string>([held] { return (*held)(); }); });
  std::this_thread::sleep_for(50ms);  // the call is on the worker's thread
  waits->stop();
  const auto stopped = within(stuck, 5s, "the caller of a stuck call after the stop");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, CredentialError::Kind::Stopped);
  EXPECT_EQ(stopped.error().message, kKeyringStoppedText);
  bool called = false;
  for (auto* stopped_worker : {&worker, &beside}) {
    const auto later = stopped_worker->run<void>([&]() -> std::expected<void, CredentialError> {
      called = true;
      return {};
    });
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().kind, CredentialError::Kind::Stopped);
    EXPECT_EQ(later.error().message, kKeyringStoppedText);
  }
  EXPECT_FALSE(called);
  // The stop ended this program's waits only: a worker of another still asks the keyring.
  KeyringWorker other(1h);
  EXPECT_EQ(*other.run<std::string>([] { return std::string("other"); }), "other");
  held->release();
}

}  // namespace
}  // namespace orvix_linux::credentials
