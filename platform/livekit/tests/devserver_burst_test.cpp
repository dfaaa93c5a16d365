// A burst of joins into one room of the development server's media server: twelve room
// clients join at once and four of them publish a microphone straight away; everyone must
// hear every publisher within five seconds, and nobody may be sent to join again, in each of
// ten bursts.
#include "platform/livekit/room_client.h"
#include "platform/livekit/testing/devserver_suite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPeople = 12;
constexpr int kPublishing = 4;
constexpr auto kHeardWithin = 5s;

// One client's record, filled by join() and watch() and checked by the test afterwards. Both
// coroutines run on the test's single-threaded io_context, so no lock is needed.
struct Person {
  std::string identity;
  Connection connection;
  std::shared_ptr<AudioSource> source;
  std::set<std::string> heard;  // identities whose microphone this person subscribed to
  std::string failed_subscriptions;  // what each subscription that failed said, for the message
  std::string failure;
  bool told_to_rejoin = false;
};

class DevserverBurst : public test::DevserverSuite {};

std::string heard_list(const Person& p) {
  std::string out;
  for (const auto& identity : p.heard) out += identity + " ";
  return out;
}

// The url and room are taken by value because the coroutine is detached and outlives the call that
// starts it. `me` is a reference, so the Person must stay in place while this runs.
asio::awaitable<void> join(std::string url, std::string room, Person& me, bool publish) {
  RoomClient client({.retry_delay = 100ms});
  auto c = co_await client.connect(url, test::media_token(room, me.identity), RoomOptions{});
  if (!c) {
    me.failure = "join: " + c.error().message;
    co_return;
  }
  // Stored before publishing starts, so watch() can already read this person's events while the
  // publish is in progress.
  me.connection = *c;
  if (!publish) co_return;
  me.source = std::make_shared<AudioSource>();
  auto mic = me.connection.room->create_audio_track("mic", me.source);
  if (!mic) {
    me.failure = "track: " + mic.error().message;
    co_return;
  }
  auto published = co_await me.connection.room->local_participant().publish_track(
      *mic, {.source = TrackSource::Microphone});
  if (!published) me.failure = "publish: " + published.error().message;
}

// Reads everyone's events until each has heard every other publisher or `limit` has passed.
asio::awaitable<void> watch(std::vector<Person>& people, Clock::time_point limit) {
  auto executor = co_await asio::this_coro::executor;
  auto done = [&] {
    for (size_t i = 0; i < people.size(); ++i) {
      // Nobody is expected to hear their own microphone: person 0 publishes and needs 4 - 1 = 3
      // others, while person 5 only listens and needs all 4.
      const size_t others = kPublishing - (static_cast<int>(i) < kPublishing ? 1 : 0);
      if (people[i].heard.size() < others) return false;
    }
    return true;
  };
  while (Clock::now() < limit && !done()) {
    for (auto& p : people) {
      // Stays empty until this person's join has stored a connection; the next round looks again.
      if (!p.connection.events) continue;
      while (auto event = p.connection.events->try_next()) {
        // A set of identities, so a second subscription to the same publisher does not count
        // twice.
        if (auto* t = std::get_if<TrackSubscribed>(&*event)) p.heard.insert(t->identity);
        if (auto* f = std::get_if<TrackSubscriptionFailed>(&*event)) {
          p.failed_subscriptions +=
              "; subscription to " + f->track_sid + " of " + f->identity + " failed: " + f->error;
        }
        if (auto* s = std::get_if<ConnectionStateChanged>(&*event);
            s && s->state == ConnectionState::Reconnecting)
          p.told_to_rejoin = true;
      }
    }
    // The pause hands the thread back to the joins. try_next() does not suspend, so without this
    // wait the loop would hold the io_context and no one could progress.
    asio::steady_timer timer(executor, 10ms);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

TEST_F(DevserverBurst, TwelveJoinAtOnceAndEveryoneHearsEveryPublisherWithinFiveSeconds) {
  for (int burst = 0; burst < 10; ++burst) {
    SCOPED_TRACE("burst " + std::to_string(burst));
    // A new room for each burst keeps one burst's members and tracks out of the next one's counts.
    const std::string room = "burst-" + std::to_string(burst);
    asio::io_context io;
    // Sized once and never grown, since the coroutines hold references to its elements.
    std::vector<Person> people(kPeople);
    // Taken before the first join is spawned, so the limit covers connecting, publishing and
    // subscribing together.
    const auto start = Clock::now();
    for (int i = 0; i < kPeople; ++i) {
      people[i].identity = "p" + std::to_string(i);
      asio::co_spawn(io, join(server_->media_url(), room, people[i], i < kPublishing),
                     asio::detached);
    }
    bool watched = false;
    // The handler runs even when watch() ends by an exception, so the loop below still stops;
    // missing subscriptions then show up in the checks.
    asio::co_spawn(io, watch(people, start + kHeardWithin), [&](std::exception_ptr) {
      watched = true;
    });
    while (!watched) io.run_one();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    for (int i = 0; i < kPeople; ++i) {
      const auto& p = people[i];
      EXPECT_EQ(p.failure, "") << p.identity;
      EXPECT_FALSE(p.told_to_rejoin) << p.identity;
      // The comparison is exact, so hearing an unexpected identity fails as well as missing a
      // publisher.
      EXPECT_EQ(p.heard.size(), static_cast<size_t>(kPublishing - (i < kPublishing ? 1 : 0)))
          << p.identity << " heard too few publishers within " << took.count()
          << " ms: " << heard_list(p) << p.failed_subscriptions;
    }
    // Counts the closes still running. The io_context is driven until it falls to zero, so each
    // room that was joined finishes closing before the next burst begins.
    int open = 0;
    for (auto& p : people) {
      if (!p.connection.room) continue;
      ++open;
      asio::co_spawn(io, p.connection.room->close(), [&](std::exception_ptr) { --open; });
    }
    while (open > 0) io.run_one();
  }
}

}  // namespace
}  // namespace livekit
