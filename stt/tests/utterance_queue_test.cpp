/*
 * Covers order, replacement and closing with calls from one thread, where no take() can block,
 * then the waiting itself with a second thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "stt/utterance_queue.h"

namespace orvix_stt {
namespace {

QueuedUtterance entry(std::uint64_t id, bool done, std::size_t samples = 1) {
  return {std::make_shared<const std::string>("voice"), std::vector<float>(samples), {}, id, done};
}

// Replacing erases the old interim and appends the new one, so after four puts the queue holds id
// 1 with 20 samples, then the final of id 2.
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
  // Interims 1 and 3 are gone by now, and the finals keep the order they were put in.
  EXPECT_EQ(queue.take()->id, 2u);
  EXPECT_EQ(queue.take()->id, 4u);
  EXPECT_FALSE(queue.take());
}

TEST(UtteranceQueue, TakeWaitsForAPutOrTheClose) {
  UtteranceQueue queue;
  std::optional<QueuedUtterance> got;
  // Passes whichever thread runs first: take() either finds the entry or sleeps until put() wakes
  // it.
  std::thread taker([&] { got = queue.take(); });
  queue.put(entry(7, true));
  // The join must come before `got` is read, since the taker writes it without a lock.
  taker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, 7u);
  std::thread ender([&] { got = queue.take(); });
  queue.close();
  ender.join();
  EXPECT_FALSE(got);
}

}  // namespace
}  // namespace orvix_stt
