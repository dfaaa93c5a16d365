// The factory's field trials, its microphone track options, its audio device controller, and the
// loopback candidates it gathers only when asked to.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "api/media_stream_interface.h"
#include "api/transport/field_trial_based_config.h"
#include "brenthal/src/audio/audio_device_controller.h"
#include "brenthal/src/audio/capture_switches.h"
#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/runtime/field_trials.h"
#include "brenthal/src/runtime/srtp_library.h"
#include "brenthal/src/runtime/webrtc.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/testing/loopback_harness.h"
#include "modules/audio_processing/agc2/cpu_features.h"

namespace brenthal {
namespace {

// Goes through all four on/off combinations of the two options. Keys with an X added must find
// nothing, so a lookup that compared just the beginning of a key would fail here.
TEST(FieldTrials, LookupComparesWholeKeys) {
  struct Case {
    PeerConnectionFactoryOptions options;
    std::string delay;
    std::string warp;
  };
  const Case cases[] = {
      {{.zero_playout_delay = false, .warp = false}, "", ""},
      {{.zero_playout_delay = true, .warp = false}, "min_ms:0,max_ms:0", ""},
      {{.zero_playout_delay = false, .warp = true}, "", "Enabled"},
      {{.zero_playout_delay = true, .warp = true}, "min_ms:0,max_ms:0", "Enabled"},
  };
  for (const auto& c : cases) {
    // Log messages may come from other threads, so the list is locked on both sides. The mutex and
    // the list are declared before the sink and therefore outlive it, as the sink's callback
    // refers to both.
    std::mutex mutex;
    std::vector<std::string> info;
    auto sink = new_log_sink([&](std::string message, int severity) {
      std::lock_guard lock(mutex);
      if (severity == 1 && message.find("WebRTC") != std::string::npos) info.push_back(message);
    });
    // The sink is already in place here, because the messages counted below are logged while the
    // factory is being made.
    auto factory = create_peer_connection_factory(c.options);
    ASSERT_TRUE(factory->valid());
    const auto& trials = factory->field_trials();
    EXPECT_EQ(trials.Lookup("WebRTC-ForcePlayoutDelay"), c.delay);
    EXPECT_EQ(trials.Lookup("WebRTC-IceHandshakeDtls"), c.warp);
    EXPECT_EQ(trials.Lookup("WebRTC-SendPacketsOnWorkerThread"), "Enabled");
    EXPECT_EQ(trials.Lookup("WebRTC-ForcePlayoutDelayX"), "");
    EXPECT_EQ(trials.Lookup("WebRTC-IceHandshakeDtlsX"), "");
    // Declared last, so it is released before the factory and the sink are destroyed; a message
    // logged during their teardown can still take the mutex.
    std::lock_guard lock(mutex);
    // One message is expected for each enabled option: none for the first case, one for the second
    // and third, two for the last, with the playout delay first.
    size_t expected = (c.options.zero_playout_delay ? 1u : 0u) + (c.options.warp ? 1u : 0u);
    ASSERT_EQ(info.size(), expected);
    if (expected == 2) {
      EXPECT_NE(info[0].find("WebRTC zero playout delay enabled with field trial: "
                             "WebRTC-ForcePlayoutDelay/min_ms:0,max_ms:0/"),
                std::string::npos);
      EXPECT_NE(info[1].find(
                    "WebRTC WARP: SPED enabled via field trial WebRTC-IceHandshakeDtls/Enabled/"),
                std::string::npos);
    }
  }
}

// The warp provider is asked first, so finding the playout delay means going past a provider that
// doesn't know the key. A key that neither knows gives an empty string. The lookups go to the
// copy, which must carry both providers.
TEST(FieldTrials, CompositeAsksInOrderAndCopiesDeeply) {
  std::vector<std::unique_ptr<CopyableFieldTrials>> providers;
  providers.push_back(std::make_unique<EnableWarpFieldTrials>());
  providers.push_back(std::make_unique<ZeroPlayoutDelayFieldTrials>());
  CompositeFieldTrials composite(std::move(providers));
  auto copy = composite.copy();
  EXPECT_EQ(copy->Lookup("WebRTC-IceHandshakeDtls"), "Enabled");
  EXPECT_EQ(copy->Lookup("WebRTC-ForcePlayoutDelay"), "min_ms:0,max_ms:0");
  EXPECT_EQ(copy->Lookup("other"), "");
}

// One factory serves both rounds, so each new track must take the switches as they stand when it
// is made, not as they stood when the factory was made. Echo cancellation has no switch here and
// is on in both rounds.
TEST(PeerConnectionFactory, DeviceTrackFollowsTheDeviceSwitches) {
  auto factory = create_peer_connection_factory({});
  struct Case {
    bool agc, ns;
  };
  for (auto c : {Case{true, true}, Case{false, false}}) {
    factory->capture_switches()->set_device_agc_enabled(c.agc);
    factory->capture_switches()->set_device_ns_enabled(c.ns);
    auto track = factory->create_device_audio_track("microphone");
    ASSERT_TRUE(track);
    auto options = track->native_audio()->GetSource()->options();
    EXPECT_EQ(options.echo_cancellation, true);
    EXPECT_EQ(options.auto_gain_control, c.agc);
    EXPECT_EQ(options.noise_suppression, c.ns);
    // Left unset, which is different from being set to false.
    EXPECT_FALSE(options.highpass_filter.has_value());
  }
}

TEST(PeerConnectionFactory, ControllerHoldsAndReleasesThePlatformDevice) {
  auto factory = create_peer_connection_factory({});
  auto controller = factory->audio_device_controller();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->platform_adm_ref_count(), 0);
  // Without a sound server the platform device cannot be made: the hold fails, nothing changes.
  if (!controller->acquire_platform_adm()) {
    // A failed hold must not be counted, or a later release would no longer match the holds that
    // succeeded.
    EXPECT_EQ(controller->platform_adm_ref_count(), 0);
    return;
  }
  // One successful hold counts as one, and the release at the end brings the count back to 0.
  EXPECT_EQ(controller->platform_adm_ref_count(), 1);
  controller->set_adm_recording_enabled(true);
  controller->set_adm_playout_enabled(true);
  EXPECT_GE(controller->playout_devices(), 1);  // the test session's null sink
  // The device here offers no echo cancellation of its own, and asking for its noise suppression
  // returns false.
  EXPECT_FALSE(controller->builtin_aec_available());
  EXPECT_FALSE(controller->enable_builtin_ns(true));
  controller->release_platform_adm();
  EXPECT_EQ(controller->platform_adm_ref_count(), 0);
}

TEST(PeerConnectionFactory, KeepsLibsrtpInitialisedForTheProcess) {
  // Held once made, through every later factory and connection: otherwise each connection made
  // after the last one closed pays libsrtp's self-tests between its handshake and its first packet.
  { auto factory = create_peer_connection_factory({}); }
  // The hold may be taken some time after the factory is made, so it is polled every 5 ms for up
  // to 10 s. The factory above is already gone by now, which makes this a check that the hold
  // doesn't end with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!srtp_initialisation_held() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(srtp_initialisation_held());
  // A whole call has to connect while the hold is in place, so that holding the library doesn't
  // get in the way of its normal use.
  testing::LoopbackPair pair;
  (void)pair.a->create_data_channel("_reliable", {});
  ASSERT_TRUE(pair.negotiate());
  EXPECT_TRUE(pair.wait_connected());
}

// libwebrtc's audio processing picks its filters' versions from libwebrtc's own answer of which
// vector instructions the processor has: with AVX2 (and FMA) it uses the AVX2 versions, which
// the library we link carries. Its own answer never said AVX2.
TEST(PeerConnectionFactory, AudioProcessingUsesTheProcessorsAvx2) {
  __builtin_cpu_init();
  // Both are needed: a processor with AVX2 but without FMA must be reported as having no AVX2,
  // since the AVX2 filters use FMA too.
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  EXPECT_EQ(webrtc::GetAvailableCpuFeatures().avx2, avx2);
  // SSE2 belongs to the x86-64 baseline, so this holds whatever the outcome for AVX2.
  EXPECT_TRUE(webrtc::GetAvailableCpuFeatures().sse2);
}

// The SDP of a connection's offer once it has gathered every candidate.
std::string gathered_offer(PeerConnectionFactory& factory) {
  // Any step that fails returns an empty string, which the caller notices by the missing
  // m=application line.
  auto events = std::make_shared<testing::RecordingPeerObserver>();
  auto pc = factory.create_peer_connection(std::make_unique<PeerConnectionObserverWrapper>(events),
                                           RtcConfiguration{});
  // The data channel gives the offer a section to gather candidates for; an offer without any
  // section would gather nothing.
  if (!pc || !(*pc)->create_data_channel("_reliable", {})) return "";
  auto offer = testing::create_offer_now(**pc);
  if (!offer || !testing::set_local_now(**pc, std::move(*offer)).ok()) return "";
  // Gathering starts once the local description is set, and this event marks its end.
  if (!events->log.wait_for("gathering:2")) return "";
  auto local = (*pc)->local_description();
  // Read back from the connection, because the text of the offer as first created has no
  // candidates in it yet.
  std::string sdp = local ? local->sdp_text() : "";
  (*pc)->close();
  return sdp;
}

TEST(PeerConnectionFactory, GathersLoopbackCandidatesOnlyWhenAskedTo) {
  for (bool loopback : {false, true}) {
    auto factory = create_peer_connection_factory({.loopback_candidates = loopback});
    ASSERT_TRUE(factory->valid());
    const std::string sdp = gathered_offer(*factory);
    // Without this check an empty SDP would pass the round that expects no loopback candidate.
    ASSERT_NE(sdp.find("m=application"), std::string::npos) << loopback;
    // The spaces around the address make it match as a whole field of a candidate line. The
    // comparison works both ways: the address must be there when asked for and absent otherwise.
    EXPECT_EQ(sdp.find(" 127.0.0.1 ") != std::string::npos, loopback) << sdp;
  }
}

}  // namespace
}  // namespace brenthal
