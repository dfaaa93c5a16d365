/*
 * Wraps one libwebrtc data channel: calls go straight through to it, and its events come back
 * through NativeDataChannelObserver, which converts them for the user's observer. The mutex covers
 * only changes of the observer, in register_observer and the destructor. libwebrtc keeps the
 * registered observer as a plain pointer, so both unregister it before it is destroyed.
 */
#include "brenthal/src/peer/data_channel.h"

#include "api/data_channel_interface.h"
#include "brenthal/src/runtime/webrtc.h"
#include "rtc_base/logging.h"

namespace brenthal {

// Turns libwebrtc's channel events into calls of the user's observer. Lives inside its
// DataChannel; called on libwebrtc's signaling thread (never on the network thread).
class NativeDataChannelObserver final : public webrtc::DataChannelObserver {
 public:
  NativeDataChannelObserver(std::unique_ptr<DataChannelObserverWrapper> observer,
                            webrtc::DataChannelInterface& channel)
      : observer_(std::move(observer)), channel_(channel) {}

  void OnStateChange() override {
    observer_->on_state_change(static_cast<DataState>(channel_.state()));
  }
  void OnMessage(const webrtc::DataBuffer& buffer) override {
    // The span points into libwebrtc's buffer, which is lent for this call; an observer that needs
    // the bytes later must copy them.
    observer_->on_message(std::span<const uint8_t>(buffer.data.cdata(), buffer.data.size()),
                          buffer.binary);
  }
  void OnBufferedAmountChange(uint64_t sent_data_size) override {
    observer_->on_buffered_amount_change(sent_data_size);
  }

 private:
  const std::unique_ptr<DataChannelObserverWrapper> observer_;
  webrtc::DataChannelInterface& channel_;
};

DataChannel::DataChannel(std::shared_ptr<RtcRuntime> runtime, webrtc::DataChannelInterface* channel)
    : runtime_(std::move(runtime)), channel_(channel) {
  RTC_LOG(LS_VERBOSE) << "DataChannel::DataChannel()";
}

DataChannel::~DataChannel() {
  RTC_LOG(LS_VERBOSE) << "DataChannel::~DataChannel()";
  std::lock_guard lock(mutex_);
  if (observer_) {
    channel_->UnregisterObserver();
    observer_.reset();
  }
}

void DataChannel::register_observer(std::unique_ptr<DataChannelObserverWrapper> observer) {
  std::lock_guard lock(mutex_);
  // Must come before the assignment to observer_ below, which destroys the old observer while
  // libwebrtc could otherwise still call it.
  channel_->UnregisterObserver();
  auto native = std::make_unique<NativeDataChannelObserver>(std::move(observer), *channel_);
  observer_ = std::move(native);
  channel_->RegisterObserver(observer_.get());
}

bool DataChannel::send(const DataBuffer& buffer) {
  // CopyOnWriteBuffer copies the bytes, so the caller's span need only stay valid until this
  // returns.
  return channel_->Send(webrtc::DataBuffer(
      rtc::CopyOnWriteBuffer(buffer.data.data(), buffer.data.size()), buffer.binary));
}

std::string DataChannel::label() const { return channel_->label(); }
int32_t DataChannel::id() const { return channel_->id(); }
DataState DataChannel::state() const { return static_cast<DataState>(channel_->state()); }
uint64_t DataChannel::buffered_amount() const { return channel_->buffered_amount(); }
void DataChannel::close() { channel_->Close(); }

webrtc::DataChannelInit to_native_data_channel_init(const DataChannelInit& init) {
  webrtc::DataChannelInit out;
  out.reliable = false;
  out.ordered = init.ordered;
  // Unset and 0 differ in libwebrtc: has_max_retransmits with max_retransmits 0 means no
  // retransmission at all, while a false flag leaves that limit off.
  if (init.has_max_retransmit_time) out.maxRetransmitTime = init.max_retransmit_time;
  if (init.has_max_retransmits) out.maxRetransmits = init.max_retransmits;
  out.protocol = init.protocol;
  out.negotiated = init.negotiated;
  out.id = init.id;
  if (init.has_priority) out.priority = static_cast<webrtc::Priority>(init.priority);
  return out;
}

}  // namespace brenthal
