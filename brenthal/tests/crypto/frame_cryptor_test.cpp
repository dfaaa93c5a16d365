// End-to-end encryption: frames and data packets are sealed with a participant's key, read back
// only with the same key, and a wrong or missing key is reported as the cryptor's state; over a
// loopback call, an encrypted camera is decoded by a receiver that holds the key.

#include "brenthal/src/crypto/frame_cryptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "api/make_ref_counted.h"
#include "api/video/video_frame_metadata.h"
#include "brenthal/src/crypto/data_packet_cryptor.h"
#include "brenthal/src/crypto/frame_cryptor_transformer.h"
#include "brenthal/src/crypto/packet_trailer.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/source/video_track_source.h"
#include "brenthal/src/track/native_video_sink.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/src/video/video_frame_buffer.h"
#include "brenthal/testing/frame_collector.h"
#include "brenthal/testing/loopback_harness.h"
#include "modules/rtp_rtcp/source/rtp_video_header.h"

namespace brenthal {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using testing::FrameCollector;
using crypto::CryptorAlgorithm;
using crypto::CryptorMediaType;
using crypto::FrameCryptionState;
using crypto::FrameCryptorTransformer;
using crypto::FrameKeyProvider;
using Direction = FrameCryptorTransformer::Direction;

// A transformable video frame held in memory, enough for a transformer to read and rewrite. Only
// the payload and the key-frame flag vary between frames. The audio cases use it too, so the
// cryptor must take its media type from its constructor and not from the frame's class.
class Frame : public webrtc::TransformableVideoFrameInterface {
 public:
  Frame(Bytes data, bool key) : data_(std::move(data)), key_(key) {}
  rtc::ArrayView<const uint8_t> GetData() const override { return data_; }
  // The bytes are copied into the frame's own storage, so the caller's buffer may go away
  // afterwards. The view must not point into data_ itself, since assign cannot read from the
  // vector it is overwriting.
  void SetData(rtc::ArrayView<const uint8_t> d) override { data_.assign(d.begin(), d.end()); }
  uint8_t GetPayloadType() const override { return 96; }
  uint32_t GetSsrc() const override { return 7; }
  uint32_t GetTimestamp() const override { return 90; }
  bool IsKeyFrame() const override { return key_; }
  std::vector<uint8_t> GetAdditionalData() const override { return {}; }
  const webrtc::VideoFrameMetadata& GetMetadata() const override { return metadata_; }

 private:
  Bytes data_;
  bool key_;
  // GetMetadata returns a reference, so the metadata has to live as long as the frame.
  webrtc::VideoFrameMetadata metadata_{webrtc::RTPVideoHeader()};
};

// Records each reported state in the order it came. The mutex is public because the test reads
// `seen` directly and must take the lock itself.
class States : public crypto::FrameCryptionObserver {
 public:
  void on_frame_cryption_state_change(const std::string& participant,
                                      FrameCryptionState state) override {
    std::lock_guard lock(mutex);
    seen.emplace_back(participant, state);
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, FrameCryptionState>> seen;
};

// The default of 16 bytes gives an AES-128 key and 32 gives AES-256; other sizes serve to provoke
// a refusal.
Bytes key_of(uint8_t fill, std::size_t size = 16) { return Bytes(size, fill); }

// One frame through a transformer; what came out (nothing when it was dropped).
std::optional<Bytes> pass(FrameCryptorTransformer& transformer, Bytes data, bool key_frame) {
  // A new collector for each call means the result can only come from this frame. It is read as
  // soon as Transform returns, so the transformer must hand frames on synchronously: one delivered
  // later would look like a dropped one.
  auto out = rtc::make_ref_counted<FrameCollector>();
  transformer.RegisterTransformedFrameCallback(out);
  transformer.Transform(std::make_unique<Frame>(std::move(data), key_frame));
  transformer.UnregisterTransformedFrameCallback();
  if (out->frames.empty()) return std::nullopt;
  return out->frames.front();
}

TEST(FrameCryptor, FramesRoundTripWithTheCodecHeaderInTheClear) {
  // One provider serves both ends, so the sender and the receiver look up the same key for
  // "alice".
  auto keys = std::make_shared<FrameKeyProvider>();
  ASSERT_TRUE(keys->set_key("alice", 0, key_of(1)));
  struct Case {
    const char* name;
    CryptorMediaType type;
    bool key_frame;
    std::size_t clear;
  };
  // The last number is how many leading bytes stay readable: 1 for audio, 10 for a video key
  // frame, 3 for a delta frame.
  const Case cases[] = {{"audio", CryptorMediaType::Audio, false, 1},
                        {"video key frame", CryptorMediaType::Video, true, 10},
                        {"video delta frame", CryptorMediaType::Video, false, 3}};
  Bytes plain(40);
  // The bytes run from 1 to 40 without repeating, so a clear header of the wrong length or a
  // shifted payload cannot compare equal by chance.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto send = rtc::make_ref_counted<FrameCryptorTransformer>(
        "alice", c.type, CryptorAlgorithm::AesGcm, keys, Direction::Send);
    auto receive = rtc::make_ref_counted<FrameCryptorTransformer>(
        "alice", c.type, CryptorAlgorithm::AesGcm, keys, Direction::Receive);
    // Off: both pass frames untouched.
    EXPECT_EQ(pass(*send, plain, c.key_frame), plain);
    send->set_enabled(true);
    receive->set_enabled(true);
    const auto wire = pass(*send, plain, c.key_frame);
    ASSERT_TRUE(wire);
    // The 40 plain bytes grow to 70: a 16-byte GCM tag, a 12-byte IV and two closing bytes, the
    // last of which is the key index.
    EXPECT_EQ(wire->size(), plain.size() + 16 + 12 + 2);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + c.clear, wire->begin()));
    // This compares the whole encrypted span with the plain one and passes if at least one byte
    // differs; the round trip below is what shows that the contents are right.
    EXPECT_FALSE(std::equal(plain.begin() + c.clear, plain.end(), wire->begin() + c.clear));
    EXPECT_EQ(pass(*receive, *wire, c.key_frame), plain);
    // The clear header is bound to the ciphertext: changing it spoils the frame.
    auto altered = *wire;
    // Byte 0 lies in the clear part in each case, as the shortest is 1 byte long. The ciphertext,
    // tag and IV are therefore intact, and the frame can fail only because the header is
    // authenticated along with them.
    altered[0] ^= 1;
    EXPECT_EQ(pass(*receive, altered, c.key_frame), std::nullopt);
  }
}

TEST(FrameCryptor, AWrongOrMissingKeyDropsTheFrameAndReportsOnce) {
  auto keys = std::make_shared<FrameKeyProvider>();
  ASSERT_TRUE(keys->set_key("alice", 0, key_of(1)));
  // A second key at index 3, of another size, lets the test tell a receiver that reads the index
  // from the frame from one that falls back on index 0.
  ASSERT_TRUE(keys->set_key("alice", 3, key_of(2, 32)));
  EXPECT_FALSE(keys->set_key("alice", 1, key_of(3, 20))) << "only AES key sizes";
  EXPECT_FALSE(keys->set_key("alice", 256, key_of(3))) << "the index travels as one byte";
  auto send = rtc::make_ref_counted<FrameCryptorTransformer>(
      "alice", CryptorMediaType::Audio, CryptorAlgorithm::AesGcm, keys, Direction::Send);
  auto receive = rtc::make_ref_counted<FrameCryptorTransformer>(
      "alice", CryptorMediaType::Audio, CryptorAlgorithm::AesGcm, keys, Direction::Receive);
  auto states = rtc::make_ref_counted<States>();
  receive->register_observer(states);
  send->set_enabled(true);
  receive->set_enabled(true);
  // Only the sender is told to use index 3. The receiver has to learn it from the last byte of the
  // frame.
  send->set_key_index(3);
  const auto wire = pass(*send, Bytes(20, 9), false);
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->back(), 3) << "the key index travels with the frame";

  // The same frame is opened twice, and both times it succeeds, yet the expected list holds a
  // single Ok: an unchanged state is not reported again.
  EXPECT_TRUE(pass(*receive, *wire, false));
  EXPECT_TRUE(pass(*receive, *wire, false));
  // Replacing the key takes effect on a running transformer. The frame still names index 3, which
  // now holds other bytes, so authentication fails and the state becomes DecryptionFailed, not
  // MissingKey.
  ASSERT_TRUE(keys->set_key("alice", 3, key_of(4, 32)));  // another key at that index
  EXPECT_FALSE(pass(*receive, *wire, false));
  EXPECT_FALSE(pass(*receive, Bytes(20, 9), false)) << "a frame sent in the clear is dropped";
  // This takes away the keys at both indexes, so the lookup itself now fails. The provider is
  // shared, so the sender loses its key too, which the last check relies on.
  keys->remove_participant("alice");
  EXPECT_FALSE(pass(*receive, *wire, false));
  // The lock is held to the end of the test. The sender's pass below cannot block on it, because
  // the observer is registered with the receiver alone.
  std::lock_guard lock(states->mutex);
  const std::vector<std::pair<std::string, FrameCryptionState>> expected = {
      {"alice", FrameCryptionState::Ok},
      {"alice", FrameCryptionState::DecryptionFailed},
      {"alice", FrameCryptionState::MissingKey}};
  EXPECT_EQ(states->seen, expected) << "each change once";

  // A sender without its key sends nothing rather than the clear frame.
  EXPECT_FALSE(pass(*send, Bytes(20, 9), false));
  // The sender has no observer here, so its state is read directly.
  EXPECT_EQ(send->state(), FrameCryptionState::MissingKey);
}

TEST(FrameCryptor, AlgorithmsAndDataPackets) {
  // Of the numbers tried, 1 selects AES-CBC, while 7, which names no algorithm, falls back to
  // AES-GCM and is not refused.
  EXPECT_EQ(to_frame_cryptor_algorithm(0), CryptorAlgorithm::AesGcm);
  EXPECT_EQ(to_frame_cryptor_algorithm(1), CryptorAlgorithm::AesCbc);
  EXPECT_EQ(to_frame_cryptor_algorithm(7), CryptorAlgorithm::AesGcm);

  auto keys = std::make_shared<FrameKeyProvider>();
  ASSERT_TRUE(keys->set_key("alice", 2, key_of(5)));
  auto cryptor = new_data_packet_cryptor(7, keys);  // 7 works as AES-GCM
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  auto packet = cryptor->encrypt("alice", 2, message);
  ASSERT_TRUE(packet) << packet.error();
  EXPECT_EQ(packet->key_index, 2);
  EXPECT_EQ(packet->iv.size(), 12u);
  // Using an IV twice with one key breaks GCM's secrecy and its authentication, so even an
  // identical message must get a new one.
  EXPECT_NE(cryptor->encrypt("alice", 2, message)->iv, packet->iv) << "a fresh IV each time";
  // The caller passes just the participant; the key index and the IV are taken from the packet.
  EXPECT_EQ(cryptor->decrypt("alice", *packet), message);

  struct Refusal {
    const char* name;
    std::string text;
    std::string prefix;
  };
  // The change is made to a copy, because the refusals below still need the intact packet.
  auto tampered = *packet;
  tampered.data[0] ^= 1;
  // The calls run while the array is being built, and each must fail for error() to have something
  // to return. Index 300 does not fit in one byte. An AES-CBC cryptor can be created, and it is
  // the encryption that is refused.
  const Refusal refusals[] = {
      {"a participant without keys", cryptor->decrypt("bob", *packet).error(),
       "Failed to decrypt data packet: "},
      {"altered bytes", cryptor->decrypt("alice", tampered).error(),
       "Failed to decrypt data packet: "},
      {"an index out of range", cryptor->encrypt("alice", 300, message).error(),
       "Failed to encrypt data packet: "},
      {"AES-CBC", new_data_packet_cryptor(1, keys)->encrypt("alice", 2, message).error(),
       "Failed to encrypt data packet: "},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.text.starts_with(r.prefix)) << r.text;
    EXPECT_GT(r.text.size(), r.prefix.size()) << "says why";
  }
}

// --- over a loopback call --------------------------------------------------------------------

class Decoded : public VideoSinkObserver {
 public:
  void on_frame(std::unique_ptr<VideoFrame> frame) override {
    // The conversion is done before taking the lock, so a waiting test is not held up by it.
    auto i420 = frame->video_frame_buffer().to_i420();
    const int row = i420.height() / 2;
    std::lock_guard lock(mutex_);
    ++count_;
    // The sample is taken halfway down and a quarter across: row 120, column 80 in a 320x240
    // picture, well inside the bright half. Being relative to the size, it stays there if the
    // picture arrives scaled down.
    left_ = i420.data_y()[row * i420.stride_y() + i420.width() / 4];
    changed_.notify_all();
  }
  void on_constraints_changed(VideoSourceConstraints) override {}
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so frames that arrived earlier count, and spurious
    // wake-ups are ignored. False means that the limit passed first.
    return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
  }
  int left() {
    std::lock_guard lock(mutex_);
    return left_;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
  int left_ = 0;
};

// Keeps only the latest state, so a short-lived one can be missed between two reads. The value is
// shared because the observer itself is handed over to the cryptor, while the test goes on reading
// the number.
class EngineStates : public RtcFrameCryptorObserverWrapper {
 public:
  explicit EngineStates(std::shared_ptr<std::atomic<int>> last) : last_(std::move(last)) {}
  void on_frame_cryption_state_change(std::string, int state) override { last_->store(state); }

 private:
  std::shared_ptr<std::atomic<int>> last_;
};

// The left half has luma 220 and the right half 30. Only the luma plane is written, and that is
// the plane Decoded samples.
std::unique_ptr<VideoFrame> bright_left(int64_t timestamp_us) {
  auto i420 = new_i420_buffer(320, 240).to_i420();
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      i420.mutable_data_y()[y * i420.stride_y() + x] = x < 160 ? 220 : 30;
  auto builder = new_video_frame_builder();
  builder->set_video_frame_buffer(i420.buffer());
  builder->set_timestamp_us(timestamp_us);
  return builder->build();
}

TEST(FrameCryptorCall, AnEncryptedCameraIsDecodedOnlyWithTheKey) {
  testing::LoopbackPair loop;
  auto source = new_video_track_source({320, 240}, false);
  auto track = loop.factory->create_video_track("camera", *source);
  ASSERT_TRUE(track);
  auto transceiver =
      loop.a->add_transceiver(track, {.direction = 1, .stream_ids = {"cam"}, .send_encodings = {}});
  ASSERT_TRUE(transceiver.has_value()) << transceiver.error();
  auto keys = std::make_shared<FrameKeyProvider>();
  ASSERT_TRUE(keys->set_key("alice", 0, key_of(7)));
  const auto runtime = loop.factory->runtime();
  // The sending cryptor is enabled before the camera thread starts, so no captured frame can leave
  // in the clear.
  auto sending =
      new_frame_cryptor_for_rtp_sender(runtime, "alice", 0, keys, *(*transceiver)->sender());
  EXPECT_EQ(sending->media_type(), CryptorMediaType::Video);
  sending->attach_packet_trailer(new_packet_trailer_for_sender(runtime, *(*transceiver)->sender()));
  sending->set_enabled(true);

  ASSERT_TRUE(loop.negotiate());
  // Waiting for the event matters: front() on an empty track list would be undefined behaviour.
  ASSERT_TRUE(loop.b_events->log.wait_for("track"));
  auto receiver = loop.b_events->tracks().front()->receiver();
  // The receiver holds no key yet: it must drop every frame and say so.
  auto receiver_keys = std::make_shared<FrameKeyProvider>();
  auto receiving =
      new_frame_cryptor_for_rtp_receiver(runtime, "alice", 0, receiver_keys, *receiver);
  auto last_state = std::make_shared<std::atomic<int>>(-1);
  // The observer is registered before the cryptor is enabled, so that the first state report is
  // not lost.
  receiving->register_observer(std::make_unique<EngineStates>(last_state));
  receiving->attach_packet_trailer(new_packet_trailer_for_receiver(runtime, *receiver));
  receiving->set_enabled(true);
  auto remote = std::dynamic_pointer_cast<VideoTrack>(receiver->track());
  ASSERT_TRUE(remote);
  auto decoded = std::make_shared<Decoded>();
  auto sink = new_native_video_sink(std::make_unique<VideoSinkWrapper>(decoded));
  remote->add_sink(sink);
  ASSERT_TRUE(loop.wait_connected());

  std::atomic<bool> stop{false};
  std::thread camera([&] {
    // Each deadline is counted from the previous deadline, not from the end of the work, so the
    // time spent drawing and delivering a frame does not slow the pace.
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; !stop.load(); ++i) {
      source->on_captured_frame(*bright_left(i * 33'333));
      next += 33ms;
      std::this_thread::sleep_until(next);
    }
  });
  const auto wait_state = [&](int state) {
    // Polls up to 200 times at 50 ms, about 10 seconds. The state is read once more afterwards, so
    // a change during the last sleep still counts.
    for (int i = 0; i < 200 && last_state->load() != state; ++i) std::this_thread::sleep_for(50ms);
    return last_state->load() == state;
  };
  // Waiting for MissingKey first gives the zero below its meaning: encrypted frames have arrived
  // and been refused, rather than none having been sent yet.
  EXPECT_TRUE(wait_state(static_cast<int>(FrameCryptionState::MissingKey)));
  EXPECT_EQ(decoded->count(), 0u) << "nothing reaches the decoder without the key";

  // The same bytes at the same index as the sender's key. They go into the live provider, so the
  // receiving cryptor has to pick them up without being recreated.
  ASSERT_TRUE(receiver_keys->set_key("alice", 0, key_of(7)));
  EXPECT_TRUE(wait_state(static_cast<int>(FrameCryptionState::Ok)));
  // A video decoder can start only at a key frame, so the first pictures may come some time after
  // the state turns to Ok.
  EXPECT_TRUE(decoded->wait_for(5, 15s)) << "no frame decoded with the key";
  stop.store(true);
  // The thread uses `source` and `stop` by reference, so it has to finish before they are
  // destroyed.
  camera.join();
  // The camera drew 220 here. The threshold of 180 leaves 40 for codec loss and is still far above
  // the dark half's 30.
  EXPECT_GT(decoded->left(), 180) << "the picture survived encryption and the codec";
  remote->remove_sink(sink);
}

}  // namespace
}  // namespace brenthal
