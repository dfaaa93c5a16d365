// One SCTP data channel, for the room client's data packets.
//
// Made by PeerConnection::create_data_channel or delivered by the peer connection's
// on_data_channel when the remote side opens one. Shared; `send`, `label`, `id`, `state` and
// `close` may be called from any thread. Observer events arrive on libwebrtc's signaling
// thread. Destroying the object unregisters its observer but does not close the channel.

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/events/states.h"
#include "brenthal/src/runtime/native_ref.h"

namespace webrtc {
class DataChannelInterface;
struct DataChannelInit;
}  // namespace webrtc

namespace brenthal {

class RtcRuntime;
class NativeDataChannelObserver;

// Options for a new channel. Optional values count only when their has- flag is set.
struct DataChannelInit {
  bool ordered = true;
  bool has_max_retransmit_time = false;
  int32_t max_retransmit_time = 0;  // milliseconds
  bool has_max_retransmits = false;
  int32_t max_retransmits = 0;
  std::string protocol;
  bool negotiated = false;
  int32_t id = -1;
  bool has_priority = false;
  int32_t priority = 0;  // 0 very low, 1 low, 2 medium, 3 high
};

// One message to send: binary when `binary`, text (UTF-8) otherwise.
struct DataBuffer {
  std::span<const uint8_t> data;
  bool binary = true;
};

class DataChannel {
 public:
  // Bridge-internal.
  DataChannel(std::shared_ptr<RtcRuntime> runtime, webrtc::DataChannelInterface* channel);
  ~DataChannel();
  DataChannel(const DataChannel&) = delete;
  DataChannel& operator=(const DataChannel&) = delete;

  // Replaces the registered observer; the previous one is dropped and hears nothing more.
  void register_observer(std::unique_ptr<DataChannelObserverWrapper> observer);
  // libwebrtc's answer: false when the channel is not open or its send buffer is full.
  bool send(const DataBuffer& buffer);
  [[nodiscard]] std::string label() const;
  [[nodiscard]] int32_t id() const;
  [[nodiscard]] DataState state() const;
  // Bytes queued in libwebrtc and not yet sent.
  [[nodiscard]] uint64_t buffered_amount() const;
  void close();

 private:
  std::mutex mutex_;  // guards observer registration
  const std::shared_ptr<RtcRuntime> runtime_;
  const NativeRef<webrtc::DataChannelInterface> channel_;
  std::unique_ptr<NativeDataChannelObserver> observer_;  // guarded by mutex_
};

// Bridge-internal: libwebrtc's init for `init` (the deprecated reliable flag stays false).
[[nodiscard]] webrtc::DataChannelInit to_native_data_channel_init(const DataChannelInit& init);

}  // namespace brenthal
