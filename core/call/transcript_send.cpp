/*
 * Turns a transcript message into bytes and publishes them as one reliable packet on the
 * transcript topic. The ask form only serialises, then hands over to the byte form, so topic,
 * reliability and addressing are decided in one place, and the publish result reaches the caller
 * unchanged.
 */
#include "core/call/transcript_send.h"
#include "core/call/shielded.h"

namespace orvix_core::call {

runtime::Awaitable<livekit::Result<void>> send_transcript_message(
    std::shared_ptr<livekit::Room> room, std::string bytes, std::optional<std::string> to) {
  livekit::DataPacketOptions options;
  options.reliable = true;
  options.topic = std::string(kTranscriptTopic);
  // With no recipient the destination list stays empty, which addresses the whole room.
  if (to) options.destination_identities.push_back(std::move(*to));
  std::vector<std::uint8_t> payload(bytes.begin(), bytes.end());
  // Mutable, because the call moves the captured payload and options out.
  auto sending = shielded(std::move(room), [payload = std::move(payload),
                                            options = std::move(options)](livekit::Room& r) mutable {
    return r.local_participant().publish_data(std::move(payload), std::move(options));
  });
  co_return co_await std::move(sending);
}

runtime::Awaitable<livekit::Result<void>> send_transcript_ask(std::shared_ptr<livekit::Room> room,
                                                              TranscriptMessage message,
                                                              std::optional<std::string> to) {
  auto bytes = serialize_transcript_message(message);
  auto sending = send_transcript_message(std::move(room), std::move(bytes), std::move(to));
  co_return co_await std::move(sending);
}

}  // namespace orvix_core::call
