#include "platform/sequence/run_on.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

#ifdef NDEBUG

// An owner whose every look is counted.
struct CountedOwner {
  mutable int looks = 0;
  bool running_in_this_thread() const { return ++looks, false; }
};

TEST(RunOnTest, ReleaseBuildsNeitherCheckNorKeepAnOwner) {
  static_assert(std::is_empty_v<orvix_sequence::ThreadChecker>);
  CountedOwner owner;
  ORVIX_DCHECK_RUN_ON(owner);
  EXPECT_EQ(owner.looks, 0);
}

#else

void on_other_thread(const std::function<void()>& work) {
  std::thread thread(work);
  thread.join();
}

// Runs `work` inside a handler of `strand`, with two threads running the context, so that the
// handler may land on either.
void on_strand(asio::io_context& context, const Strand& strand, const std::function<void()>& work) {
  asio::post(strand, work);
  std::thread helper([&] { context.run(); });
  context.run();
  helper.join();
  context.restart();
}

// A coroutine (not a lambda: g++ 12 mishandles the captures of lambda coroutines) that checks
// after waiting on a timer of the plain context.
asio::awaitable<void> check_after_a_timer(asio::io_context& context, const Strand& strand,
                                          int& checked) {
  asio::steady_timer timer(context, std::chrono::milliseconds(1));
  co_await timer.async_wait(asio::use_awaitable);
  ORVIX_DCHECK_RUN_ON(strand);
  ++checked;
}

TEST(RunOnTest, StrandChecksPassInItsHandlersAndCoroutines) {
  asio::io_context context;
  Strand strand = asio::make_strand(context.get_executor());
  int checked = 0;
  on_strand(context, strand, [&] {
    ORVIX_DCHECK_RUN_ON(strand);
    ++checked;
  });
  // A coroutine of the strand is back on it after waiting elsewhere.
  asio::co_spawn(strand, check_after_a_timer(context, strand, checked), asio::detached);
  std::thread helper([&] { context.run(); });
  context.run();
  helper.join();
  EXPECT_EQ(checked, 2);
}

TEST(RunOnTest, ThreadCheckerBelongsToTheFirstThreadThatChecks) {
  orvix_sequence::ThreadChecker owner;
  on_other_thread([&] { ORVIX_DCHECK_RUN_ON(owner); });  // made here, owned by that thread
  orvix_sequence::ThreadChecker copy = owner;
  ORVIX_DCHECK_RUN_ON(copy);  // a copy belongs to nobody until checked
  owner.detach();
  ORVIX_DCHECK_RUN_ON(owner);
  ORVIX_DCHECK_RUN_ON(owner);
}

// Each case runs a check where the owner is not.
struct OffOwnerCase {
  std::string name;
  std::function<void()> run;
};

class RunOnDeathTest : public testing::TestWithParam<OffOwnerCase> {};

TEST_P(RunOnDeathTest, AbortsNamingTheOwnerFileAndLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(GetParam().run(), "run_on_test.cpp:[0-9]+: ran off the strand or thread");
}

INSTANTIATE_TEST_SUITE_P(
    Owners, RunOnDeathTest,
    testing::Values(
        OffOwnerCase{"StrandFromAPlainThread",
                     [] {
                       asio::io_context context;
                       Strand strand = asio::make_strand(context.get_executor());
                       ORVIX_DCHECK_RUN_ON(strand);
                     }},
        OffOwnerCase{"StrandFromAnotherStrandsHandler",
                     [] {
                       asio::io_context context;
                       Strand strand = asio::make_strand(context.get_executor());
                       Strand other = asio::make_strand(context.get_executor());
                       on_strand(context, other, [&] { ORVIX_DCHECK_RUN_ON(strand); });
                     }},
        OffOwnerCase{"ThreadCheckerFromASecondThread",
                     [] {
                       orvix_sequence::ThreadChecker owner;
                       ORVIX_DCHECK_RUN_ON(owner);
                       on_other_thread([&] { ORVIX_DCHECK_RUN_ON(owner); });
                     }},
        OffOwnerCase{"ThreadCheckerAfterItsThreadChecked",
                     [] {
                       orvix_sequence::ThreadChecker owner;
                       on_other_thread([&] { ORVIX_DCHECK_RUN_ON(owner); });
                       ORVIX_DCHECK_RUN_ON(owner);
                     }}),
    [](const testing::TestParamInfo<OffOwnerCase>& info) { return info.param.name; });

#endif

}  // namespace
