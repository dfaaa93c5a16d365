// Lazy posts and timers: they share the target thread's next wake-up when it comes soon enough,
// and the sent-packet notice of a UDP socket is a lazy post.

#include "brenthal/src/runtime/lazy_wake.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenthal/src/peer/packet_socket_factory.h"
#include "brenthal/src/runtime/slack_thread.h"
#include "brenthal/src/runtime/webrtc.h"
#include "rtc_base/async_packet_socket.h"
#include "rtc_base/event.h"
#include "rtc_base/socket.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace brenthal {
namespace {

// These tests time a thread's wake-ups. On a busy machine a thread may be scheduled late, which
// spoils a try (the worker not yet asleep when the test posts, the test's own post made late), so
// a row holds when one of a few tries lands within its bounds; a fault misses every time.
constexpr int kTries = 5;

// Runs `try_once` (which gives the milliseconds of interest) until it lands in
// [at_least, below) or the tries are spent, and expects the last figure there.
void expect_within_a_few_tries(const char* name, const std::function<int64_t()>& try_once,
                               int64_t at_least, int64_t below) {
  int64_t after = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    after = try_once();
    if (after >= at_least && after < below) break;
  }
  EXPECT_GE(after, at_least) << name;
  EXPECT_LT(after, below) << name;
}

// One try: a thread made as the runtime makes its signaling thread (or, with sockets, its
// network thread), running its loop, and a task whose run is timed from the try's start.
class TimedTry {
 public:
  explicit TimedTry(bool sockets = false)
      : thread_(sockets ? make_slack_thread_with_sockets() : make_slack_thread()) {
    EXPECT_TRUE(thread_->Start());
    thread_->BlockingCall([] {});  // running its loop
    start_ = rtc::TimeMillis();
  }

  rtc::Thread& thread() { return *thread_; }
  [[nodiscard]] int64_t start() const { return start_; }
  // The task whose run is timed, to post.
  auto timed_task() {
    return [this] {
      ran_at_ = rtc::TimeMillis();
      ran_.Set();
    };
  }
  // Waits for the timed task, stops the thread and gives how long after the start it ran.
  int64_t ran_after(const char* name) {
    EXPECT_TRUE(ran_.Wait(webrtc::TimeDelta::Seconds(5))) << name;
    thread_->Stop();
    return ran_at_ - start_;
  }

 private:
  std::unique_ptr<rtc::Thread> thread_;
  rtc::Event ran_;
  std::atomic<int64_t> ran_at_{0};
  int64_t start_ = 0;
};

// On a thread made as the runtime makes its worker, a task is posted (lazily or not) while the
// thread sleeps until a high-precision timer of its own, or sleeps with nothing to do, or is
// busy: how long after the timer's post (a few milliseconds before its own) the task ran.
TEST(LazyWake, ALazyPostWaitsForTheThreadsOwnTimerWithinItsBoundAndNoLonger) {
  struct Row {
    const char* name;
    bool lazy;
    std::optional<int64_t> timer_ms;  // the thread's own timer, posted just before
    bool busy;                        // the thread runs a task while the post is made
    int64_t at_least_ms, below_ms;    // when the posted task may run
  };
  constexpr int64_t kWithin = kLazyWakeMs - 2, kFar = 12 * kLazyWakeMs;
  for (const Row& row : std::vector<Row>{
           {"lazy, timer within the bound: runs at the timer", true, kWithin, false, kWithin, kFar},
           {"not lazy, same timer: runs at once", false, kWithin, false, 0, kWithin - 1},
           {"lazy, timer far off: runs at once", true, kFar, false, 0, kFar - kLazyWakeMs},
           {"lazy, nothing to wait for: runs at once", true, std::nullopt, false, 0, kFar},
           {"lazy, posted while busy, then a far timer: not held", true, kFar, true, 0,
            kFar - kLazyWakeMs},
       }) {
    expect_within_a_few_tries(
        row.name,
        [&] {
          TimedTry run;
          rtc::Event release_busy;
          if (row.timer_ms) {
            run.thread().PostDelayedHighPrecisionTask([] {},
                                                      webrtc::TimeDelta::Millis(*row.timer_ms));
          }
          if (row.busy) run.thread().PostTask([&] { release_busy.Wait(rtc::Event::kForever); });
          // Let the thread settle into its wait (or its busy task).
          rtc::Thread::SleepMs(3);
          {
            std::optional<LazyWake> lazy;
            if (row.lazy) lazy.emplace();
            run.thread().PostTask(run.timed_task());
          }
          release_busy.Set();
          return run.ran_after(row.name);
        },
        row.at_least_ms, row.below_ms);
  }
}

// A datagram to a UDP socket of `thread`'s socket server, from outside that thread. Destroyed
// once the thread has stopped.
class Datagrams {
 public:
  explicit Datagrams(rtc::Thread& thread) {
    thread.BlockingCall([&] {
      socket_.reset(thread.socketserver()->CreateSocket(AF_INET, SOCK_DGRAM));
      EXPECT_EQ(socket_->Bind(rtc::SocketAddress("127.0.0.1", 0)), 0);
    });
  }
  ~Datagrams() {
    if (sender_ >= 0) ::close(sender_);
  }
  void send() {
    const sockaddr_in to{.sin_family = AF_INET,
                         .sin_port = htons(socket_->GetLocalAddress().port()),
                         .sin_addr = {htonl(INADDR_LOOPBACK)}};
    EXPECT_EQ(::sendto(sender_, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 1);
  }

 private:
  std::unique_ptr<rtc::Socket> socket_;
  const int sender_ = ::socket(AF_INET, SOCK_DGRAM, 0);
};

// A low-precision timer runs when something else wakes the thread after it fell due (a post;
// on the network thread also a packet read), and on its own a grid step late when nothing does.
TEST(LazyWake, ALowPrecisionTimerRunsWithTheThreadsNextWakeUpAtMostAStepLate) {
  enum class Wake { Nothing, Post, Datagram };
  struct Row {
    const char* name;
    bool sockets;         // the network thread's kind
    Wake wake;            // what wakes the thread at 9 ms
    int64_t at_least_ms, below_ms;  // when the timer, due at 5 ms, may run
  };
  constexpr int64_t kSlack = LazyWakeSocketServer::kLazyTimerSlackMs;
  for (const Row& row : std::vector<Row>{
           {"woken at 9 ms by a post: runs then", false, Wake::Post, 9, 5 + kSlack},
           {"nothing else: runs a step late", false, Wake::Nothing, 5 + kSlack, 5 + 10 * kSlack},
           {"sockets, woken at 9 ms by a post: runs then", true, Wake::Post, 9, 5 + kSlack},
           {"sockets, woken at 9 ms by a datagram: runs then", true, Wake::Datagram, 9,
            5 + kSlack},
           {"sockets, nothing else: runs a step late", true, Wake::Nothing, 5 + kSlack,
            5 + 10 * kSlack},
       }) {
    expect_within_a_few_tries(
        row.name,
        [&] {
          TimedTry run(row.sockets);
          std::optional<Datagrams> datagrams;
          if (row.wake == Wake::Datagram) datagrams.emplace(run.thread());
          run.thread().PostDelayedTask(run.timed_task(), webrtc::TimeDelta::Millis(5));
          if (row.wake != Wake::Nothing) {
            while (rtc::TimeMillis() - run.start() < 9) rtc::Thread::SleepMs(1);
            if (datagrams)
              datagrams->send();
            else
              run.thread().PostTask([] {});
          }
          return run.ran_after(row.name);
        },
        row.at_least_ms, row.below_ms);
  }
}

TEST(LazyWake, ScopesNestAndEndOnTheirThread) {
  EXPECT_FALSE(LazyWake::active_here());
  {
    LazyWake outer;
    {
      LazyWake inner;
      EXPECT_TRUE(LazyWake::active_here());
    }
    EXPECT_TRUE(LazyWake::active_here());
    std::atomic<bool> elsewhere{true};
    auto other = rtc::Thread::Create();
    ASSERT_TRUE(other->Start());
    other->BlockingCall([&] { elsewhere = LazyWake::active_here(); });
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(LazyWake::active_here());
}

// The program's UDP sockets send like libwebrtc's and tell of each packet sent inside a lazy
// scope, which ends with the send.
TEST(PacketSocketFactory, AUdpSocketSignalsEachSentPacketInsideALazyScope) {
  auto runtime = RtcRuntime::create();
  rtc::Thread& network = *runtime->network_thread();
  struct Listener : sigslot::has_slots<> {
    void on_sent(rtc::AsyncPacketSocket*, const rtc::SentPacket& packet) {
      sent_ids.push_back(packet.packet_id);
      lazy_when_sent.push_back(LazyWake::active_here());
    }
    void on_read(rtc::AsyncPacketSocket*, const char* data, size_t size,
                 const rtc::SocketAddress&, const int64_t&) {
      received.emplace_back(data, size);
      if (received.size() == 2) all_received.Set();
    }
    std::vector<int64_t> sent_ids;
    std::vector<bool> lazy_when_sent;
    std::vector<std::string> received;
    rtc::Event all_received;
  } listener;
  std::unique_ptr<rtc::PacketSocketFactory> factory;
  std::unique_ptr<rtc::AsyncPacketSocket> sender, receiver;
  bool lazy_after_send = true;
  network.BlockingCall([&] {
    factory = make_packet_socket_factory(*network.socketserver());
    const rtc::SocketAddress loopback("127.0.0.1", 0);
    sender.reset(factory->CreateUdpSocket(loopback, 0, 0));
    receiver.reset(factory->CreateUdpSocket(loopback, 0, 0));
    ASSERT_TRUE(sender && receiver);
    sender->SignalSentPacket.connect(&listener, &Listener::on_sent);
    receiver->SignalReadPacket.connect(&listener, &Listener::on_read);
    for (int64_t id : {7, 8}) {
      rtc::PacketOptions options;
      options.packet_id = id;
      const std::string payload = "packet " + std::to_string(id);
      EXPECT_EQ(sender->SendTo(payload.data(), payload.size(), receiver->GetLocalAddress(),
                               options),
                static_cast<int>(payload.size()));
    }
    lazy_after_send = LazyWake::active_here();
  });
  ASSERT_TRUE(listener.all_received.Wait(webrtc::TimeDelta::Seconds(5)));
  network.BlockingCall([&] {
    EXPECT_EQ(listener.sent_ids, (std::vector<int64_t>{7, 8}));
    EXPECT_EQ(listener.lazy_when_sent, (std::vector<bool>{true, true}));
    EXPECT_FALSE(lazy_after_send);
    EXPECT_EQ(listener.received, (std::vector<std::string>{"packet 7", "packet 8"}));
    sender.reset();
    receiver.reset();
    factory.reset();
  });
}

}  // namespace
}  // namespace brenthal
