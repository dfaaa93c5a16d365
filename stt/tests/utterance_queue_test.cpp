#include <gtest/gtest.h>

#include <thread>

#include "stt/utterance_queue.h"

namespace orvix_stt {
namespace {

QueuedUtterance entry(std::uint64_t id, bool done, std::size_t samples = 1) {
  return {std::make_shared<const std::string>("voice"), std::vector<float>(samples), {}, id, done};
}

TEST(UtteranceQueue, NewerUtterancesReplaceQueuedInterimsOfTheirId) {
  UtteranceQueue queue;
  queue.put(entry(1, false, 10));
  queue.put(entry(2, false, 10));
  queue.put(entry(1, false, 20));  // supersedes the first interim of id 1
  EXPECT_EQ(queue.size(), 2u);
  queue.put(entry(2, true, 30));  // the final supersedes the interim of id 2
  EXPECT_EQ(queue.size(), 2u);
  // Finals first, even behind interims; then interims from the front.
  auto first = queue.take();
  EXPECT_EQ(first->id, 2u);
  EXPECT_TRUE(first->done);
  auto second = queue.take();
  EXPECT_EQ(second->id, 1u);
  EXPECT_EQ(second->samples.size(), 20u);
}

TEST(UtteranceQueue, ClosingDropsInterimsAndEndsAfterTheLastFinal) {
  UtteranceQueue queue;
  queue.put(entry(1, false));
  queue.put(entry(2, true));
  queue.put(entry(3, false));
  queue.put(entry(4, true));
  queue.close();
  EXPECT_EQ(queue.take()->id, 2u);
  EXPECT_EQ(queue.take()->id, 4u);
  EXPECT_FALSE(queue.take());
}

TEST(UtteranceQueue, TakeWaitsForAPutOrTheClose) {
  UtteranceQueue queue;
  std::optional<QueuedUtterance> got;
  std::thread taker([&] { got = queue.take(); });
  queue.put(entry(7, true));
  taker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, 7u);
  std::thread ender([&] { got = queue.take(); });
  queue.close();
  ender.join();
  EXPECT_FALSE(got);
}

// While an utterance is being decoded, its next entry comes before another's, final or not;
// with none of its own queued, the taker waits, and takes another's once its patience ends or
// the queue closes.
TEST(UtteranceQueue, TheOpenUtteranceGoesOnBeforeOthers) {
  using namespace std::chrono_literals;
  UtteranceQueue queue;
  queue.put(entry(2, true));
  queue.put(entry(3, false));
  queue.put(entry(1, false, 20));
  auto open = queue.take(1, 0ms);
  EXPECT_EQ(open->id, 1u);
  EXPECT_EQ(queue.take(1, 0ms)->id, 2u) << "no entry of the open one: the final comes next";

  std::optional<QueuedUtterance> got;
  std::thread taker([&] { got = queue.take(1, 60s); });
  queue.put(entry(1, true, 30));  // the open one goes on before its patience runs out
  taker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, 1u);
  EXPECT_TRUE(got->done);

  std::thread closing([&] { got = queue.take(4, 60s); });
  queue.put(entry(5, true));
  queue.close();  // nothing more comes: no waiting for utterance 4
  closing.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, 5u);
}

}  // namespace
}  // namespace orvix_stt
