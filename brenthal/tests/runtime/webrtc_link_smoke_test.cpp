// Proves that libwebrtc links and works in this build: two peer connections in one
// process negotiate over loopback and carry a message each way on "_reliable".

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/audio_codecs/builtin_audio_decoder_factory.h"
#include "api/audio_codecs/builtin_audio_encoder_factory.h"
#include "api/create_peerconnection_factory.h"
#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "modules/audio_device/include/test_audio_device.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/thread.h"

namespace {

using namespace std::chrono_literals;

// A tiny mailbox the callbacks of libwebrtc's threads post into and the test waits on.
class Inbox {
 public:
  void put(std::string value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
    // Values are never removed, so it doesn't matter whether the put comes before or after the
    // wait. The predicate runs under the lock before the first sleep, and a second wait for the
    // same value returns at once.
    changed_.notify_all();
  }
  bool wait_for(const std::string& value, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& v : values_)
        if (v == value) return true;
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> values_;
};

// Keeps only a reference, so the inbox must outlive the observer. Text and binary messages are
// stored alike, as a copy of their bytes.
class ChannelObserver : public webrtc::DataChannelObserver {
 public:
  explicit ChannelObserver(Inbox& inbox) : inbox_(inbox) {}
  void OnStateChange() override {}
  void OnMessage(const webrtc::DataBuffer& buffer) override {
    inbox_.put(std::string(buffer.data.cdata<char>(), buffer.data.size()));
  }

 private:
  Inbox& inbox_;
};

class Peer : public webrtc::PeerConnectionObserver {
 public:
  // Called on libwebrtc's signaling thread without a lock, so it is set before negotiation starts
  // and then left alone.
  std::function<void(const webrtc::IceCandidateInterface*)> on_candidate;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  Inbox inbox;
  // Declared after inbox, since members are built in that order and this one binds a reference to
  // it.
  ChannelObserver channel_observer{inbox};

  void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
  // Runs on the peer that did not create the channel. The channel is stored and observed before
  // the put, so a test thread that has seen "channel:_reliable" can use the channel member.
  void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> dc) override {
    channel = dc;
    channel->RegisterObserver(&channel_observer);
    inbox.put("channel:" + dc->label());
  }
  void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
  void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override {
    if (on_candidate) on_candidate(candidate);
  }
  // Other states leave no trace, so a failed connection shows up in the test as a wait that runs
  // out.
  void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override {
    if (state == webrtc::PeerConnectionInterface::kIceConnectionConnected)
      inbox.put("ice:connected");
  }
};

class SdpObserver : public webrtc::CreateSessionDescriptionObserver {
 public:
  std::function<void(webrtc::SessionDescriptionInterface*)> done;
  // The description comes with its ownership, which the closure must pass on.
  void OnSuccess(webrtc::SessionDescriptionInterface* desc) override { done(desc); }
  void OnFailure(webrtc::RTCError error) override { FAIL() << error.message(); }
};

class SetObserver : public webrtc::SetSessionDescriptionObserver {
 public:
  void OnSuccess() override {}
  void OnFailure(webrtc::RTCError error) override { FAIL() << error.message(); }
};

TEST(WebRtcLinkSmoke, TwoPeersExchangeMessagesOnReliableChannel) {
  rtc::InitializeSSL();
  // The network thread needs a socket server to wait on sockets as well as on tasks; the other two
  // only run tasks.
  auto network = rtc::Thread::CreateWithSocketServer();
  auto worker = rtc::Thread::Create();
  auto signaling = rtc::Thread::Create();
  network->Start();
  worker->Start();
  signaling->Start();

  auto task_queues = webrtc::CreateDefaultTaskQueueFactory();
  // Created on the worker thread, and released there again at the end of the test.
  auto adm = worker->BlockingCall([&] {
    return webrtc::TestAudioDeviceModule::Create(
        task_queues.get(), webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(100, 48000, 1),
        webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000, 1));
  });
  auto factory = webrtc::CreatePeerConnectionFactory(
      network.get(), worker.get(), signaling.get(), adm, webrtc::CreateBuiltinAudioEncoderFactory(),
      webrtc::CreateBuiltinAudioDecoderFactory(), webrtc::CreateBuiltinVideoEncoderFactory(),
      webrtc::CreateBuiltinVideoDecoderFactory(), nullptr, nullptr);
  ASSERT_TRUE(factory);
  webrtc::PeerConnectionFactoryInterface::Options options;
  options.network_ignore_mask = 0;  // loopback may be the only interface
  factory->SetOptions(options);

  webrtc::PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;

  Peer a, b;
  auto pc_a = factory->CreatePeerConnectionOrError(config, webrtc::PeerConnectionDependencies(&a));
  auto pc_b = factory->CreatePeerConnectionOrError(config, webrtc::PeerConnectionDependencies(&b));
  ASSERT_TRUE(pc_a.ok() && pc_b.ok());
  a.pc = pc_a.MoveValue();
  b.pc = pc_b.MoveValue();

  // The candidate belongs to the caller and lasts only for the callback, while AddIceCandidate
  // takes ownership. It is therefore written out as SDP text and parsed into a new object, much as
  // real signaling would carry it.
  auto forward = [](Peer& to) {
    return [&to](const webrtc::IceCandidateInterface* candidate) {
      std::string sdp;
      candidate->ToString(&sdp);
      webrtc::SdpParseError error;
      std::unique_ptr<webrtc::IceCandidateInterface> copy(webrtc::CreateIceCandidate(
          candidate->sdp_mid(), candidate->sdp_mline_index(), sdp, &error));
      to.pc->AddIceCandidate(std::move(copy), [](webrtc::RTCError) {});
    };
  };
  a.on_candidate = forward(b);
  b.on_candidate = forward(a);

  webrtc::DataChannelInit init;
  init.ordered = true;
  // Must come before the offer: without a channel or any media the offer would have no section to
  // negotiate, and no transport would be set up.
  auto opened = a.pc->CreateDataChannelOrError("_reliable", &init);
  ASSERT_TRUE(opened.ok());
  a.channel = opened.MoveValue();
  a.channel->RegisterObserver(&a.channel_observer);

  // Keeps no state, so one observer serves all four description calls.
  auto set = rtc::make_ref_counted<SetObserver>();
  auto answer_made = rtc::make_ref_counted<SdpObserver>();
  answer_made->done = [&](webrtc::SessionDescriptionInterface* answer) {
    std::string text;
    // The text is taken first because SetLocalDescription takes ownership of the answer. The other
    // peer gets a description of its own, parsed from that text.
    answer->ToString(&text);
    b.pc->SetLocalDescription(set.get(), answer);
    a.pc->SetRemoteDescription(
        set.get(), webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, text).release());
  };
  auto offer_made = rtc::make_ref_counted<SdpObserver>();
  offer_made->done = [&](webrtc::SessionDescriptionInterface* offer) {
    std::string text;
    offer->ToString(&text);
    a.pc->SetLocalDescription(set.get(), offer);
    b.pc->SetRemoteDescription(
        set.get(), webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, text).release());
    // No wait for the remote description is needed: a peer connection carries out such operations
    // in the order they were called.
    b.pc->CreateAnswer(answer_made.get(), {});
  };
  // Starts the whole exchange. The rest runs in callbacks that hold this test's locals by
  // reference, while this thread goes on to the waits below.
  a.pc->CreateOffer(offer_made.get(), {});

  ASSERT_TRUE(b.inbox.wait_for("channel:_reliable", 10s));
  // Either side's report is enough. If a stays silent for 10 s, b gets one more second, though an
  // earlier report from b counts at once.
  ASSERT_TRUE(a.inbox.wait_for("ice:connected", 10s) || b.inbox.wait_for("ice:connected", 1s));

  // The channel opens on a's side a moment after b learns of it.
  for (int i = 0; i < 200 && a.channel->state() != webrtc::DataChannelInterface::kOpen; ++i)
    std::this_thread::sleep_for(10ms);
  // The loop gives up after 200 sleeps of 10 ms, about 2 s, so this check tells an open channel
  // from a timeout.
  ASSERT_EQ(a.channel->state(), webrtc::DataChannelInterface::kOpen);

  EXPECT_TRUE(a.channel->Send(webrtc::DataBuffer("hello from a")));
  EXPECT_TRUE(b.inbox.wait_for("hello from a", 5s));
  EXPECT_TRUE(b.channel->Send(webrtc::DataBuffer("hello from b")));
  EXPECT_TRUE(a.inbox.wait_for("hello from b", 5s));

  // Teardown runs from the users down to what they use: observers, connections, factory, then the
  // audio device. The threads are still running throughout, as the calls into these objects need
  // them.
  a.channel->UnregisterObserver();
  b.channel->UnregisterObserver();
  a.pc->Close();
  b.pc->Close();
  a.pc = nullptr;
  b.pc = nullptr;
  factory = nullptr;
  worker->BlockingCall([&] { adm = nullptr; });
  rtc::CleanupSSL();
}

}  // namespace
