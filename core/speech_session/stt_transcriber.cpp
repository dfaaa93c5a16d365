/*
 * Joins the call engine's transcriber interface to a live `orvix_stt` session. The opener loads
 * the models, wraps the caller's sink so that heard lines arrive in the engine's own type, and
 * starts the session with both. The `SttTranscriber` it returns owns that session: audio goes in
 * through `feed`, and text comes back through the sink.
 */
#include "core/speech_session/stt_transcriber.h"

#include "stt/session.h"

namespace orvix_core::speech_session {
namespace {

class SttTranscriber final : public call::SpeechTranscriber {
 public:
  explicit SttTranscriber(orvix_stt::SttSession session) : session_(std::move(session)) {}
  // Ends the session even when the owner did not call `close`. After `close` it closes the same
  // session again, so `close_stt_session` has to accept a closed one.
  ~SttTranscriber() override { orvix_stt::close_stt_session(session_); }

  void feed(std::string_view speaker, std::span<const float> samples) override {
    orvix_stt::feed_voice_audio(session_, speaker, samples);
  }
  void close() override { orvix_stt::close_stt_session(session_); }

 private:
  orvix_stt::SttSession session_;
};

}  // namespace

call::OpenSpeechTranscriber stt_transcriber_opener(std::shared_ptr<speech::Engine> engine) {
  return [engine = std::move(engine)](const call::TranscriberRequest& request, call::HeardSink sink)
             -> std::expected<std::unique_ptr<call::SpeechTranscriber>, std::string> {
    const orvix_stt::SttConfig config{.model_path = request.model_path,
                                      .vad_path = request.vad_path,
                                      .language = request.language};
    auto models = orvix_stt::open_stt_session(config, {.engine = engine});
    if (!models) return std::unexpected(std::move(models.error().message));
    // Lines that are not `done` are passed on too; the receiver tells them apart by that flag.
    auto lines = [sink = std::move(sink)](orvix_stt::HeardLine heard) {
      sink(call::HeardSpeech{.speaker = std::move(heard.speaker),
                             .text = std::move(heard.text),
                             .id = heard.id,
                             .at = heard.at,
                             .done = heard.done});
    };
    auto session = orvix_stt::start_stt_session(std::move(*models), std::move(lines));
    if (!session) return std::unexpected(std::move(session.error().message));
    return std::make_unique<SttTranscriber>(std::move(*session));
  };
}

}  // namespace orvix_core::speech_session
