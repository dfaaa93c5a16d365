// Awaiting work done on other threads: the answer's way back, an owner that has gone, aborts.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "platform/kit/async/await_on.h"
#include "platform/kit/async/task.h"
#include "platform/kit/testing/fake_executor.h"

namespace {

// Work the test answers by hand, from whatever thread it likes.
struct Far {
  std::mutex mutex;
  kit::Reply<int> reply;
  int aborts = 0;

  void answer_from_another_thread(int value) {
    std::thread([this, value] {
      std::lock_guard lock(mutex);
      reply(value);
    }).join();
  }
};

struct FarWork {
  using result_type = int;
  std::shared_ptr<Far> far;
  kit::Abort start(kit::Reply<int> reply) && {
    std::lock_guard lock(far->mutex);
    far->reply = std::move(reply);
    return [far = far] { ++far->aborts; };
  }
};

// Counts what reaches the executor from any thread.
class CountingExecutor : public kit::testing::FakeExecutor {
 public:
  void post(std::function<void()> fn) override {
    ++posts;
    FakeExecutor::post(std::move(fn));
  }
  std::atomic<int> posts{0};
};

struct Seen {
  std::optional<int> answer;
  std::thread::id thread;
};

kit::Task<void> ask(kit::Executor& executor, std::shared_ptr<Far> far, kit::WhenGone when_gone,
                    Seen& seen) {
  auto asked = kit::await_on(executor, FarWork{std::move(far)}, when_gone);
  seen.answer = co_await asked;
  seen.thread = std::this_thread::get_id();
}

TEST(AwaitOn, TheAnswerFromAnotherThreadResumesTheTaskOnTheMainThread) {
  CountingExecutor executor;
  auto far = std::make_shared<Far>();
  Seen seen;
  auto task = kit::spawn(executor, ask(executor, far, kit::WhenGone::finish, seen));
  executor.run_until_idle();
  const int posts = executor.posts;
  far->answer_from_another_thread(7);
  EXPECT_EQ(executor.posts, posts + 1);
  EXPECT_FALSE(seen.answer) << "nothing runs before the executor does";
  executor.run_until_idle();
  EXPECT_EQ(seen.answer, 7);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_TRUE(task.done());
  // A second reply of the same work is not taken.
  far->answer_from_another_thread(8);
  EXPECT_EQ(executor.posts, posts + 1);
}

TEST(AwaitOn, WorkStartsWhenAskedAndAnAnswerInBeforeTheAwaitIsTakenAtOnce) {
  CountingExecutor executor;
  auto first = std::make_shared<Far>();
  auto second = std::make_shared<Far>();
  std::optional<int> sum;
  auto both = [&]() -> kit::Task<void> {
    auto a = kit::await_on(executor, FarWork{first});
    auto b = kit::await_on(executor, FarWork{second});
    EXPECT_TRUE(first->reply && second->reply) << "both run together";
    const int x = co_await a;
    const int y = co_await b;
    sum = x + y;
  };
  auto task = kit::spawn(executor, both());
  executor.run_until_idle();
  second->answer_from_another_thread(2);
  executor.run_until_idle();
  first->answer_from_another_thread(1);
  executor.run_until_idle();
  EXPECT_EQ(sum, 3);
}

// The awaiting task goes before the answer is in: the answer is dropped where it arrives and
// never touches the executor (which may have gone too), and the work is aborted only when that
// was asked for.
TEST(AwaitOn, AnAnswerForAnOwnerThatHasGoneIsDropped) {
  struct Case {
    kit::WhenGone when_gone;
    bool answer_posted_first;  // the answer reached the executor before its owner went
    int aborts;
  };
  const Case cases[] = {
      {kit::WhenGone::finish, false, 0},
      {kit::WhenGone::abort, false, 1},
      {kit::WhenGone::abort, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "abort " << (c.when_gone == kit::WhenGone::abort)
                                    << ", posted first " << c.answer_posted_first);
    auto far = std::make_shared<Far>();
    Seen seen;
    auto executor = std::make_unique<CountingExecutor>();
    {
      auto task = kit::spawn(*executor, ask(*executor, far, c.when_gone, seen));
      executor->run_until_idle();
      if (c.answer_posted_first) far->answer_from_another_thread(5);
    }
    EXPECT_EQ(far->aborts, c.aborts);
    const int posts = executor->posts;
    if (!c.answer_posted_first) far->answer_from_another_thread(5);
    EXPECT_EQ(executor->posts, posts) << "nothing more reached the executor";
    executor->run_until_idle();
    EXPECT_FALSE(seen.answer);
  }
}

TEST(AwaitOn, TasksOfAnAppThatEndsStopWaiting) {
  CountingExecutor executor;
  auto far = std::make_shared<Far>();
  Seen seen;
  {
    kit::TaskOwner owner;
    kit::spawn(executor, ask(executor, far, kit::WhenGone::abort, seen), &owner).detach();
    executor.run_until_idle();
  }
  EXPECT_EQ(far->aborts, 1);
  const int posts = executor.posts;
  far->answer_from_another_thread(1);
  EXPECT_EQ(executor.posts, posts);
  executor.run_until_idle();
  EXPECT_FALSE(seen.answer);
}

}  // namespace
