/*
 * Loads and warms up the models, then runs a session as two threads in a chain: fed audio goes
 * through the input channel to the listen thread, whose utterances go through a queue to the
 * transcription thread, which is given the sink. Opening must come first, as starting consumes the
 * models it returns. Closing the input ends the chain from the front. The clock is held by plain
 * pointer and must outlive the session and its threads.
 */
#include "stt/session.h"

#include <malloc.h>
#include <pthread.h>

#include <exception>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "platform/speech/log.h"
#include "stt/listen.h"
#include "stt/transcribe.h"
#include "stt/utterance_queue.h"

namespace orvix_stt {
namespace {

constexpr std::size_t kWarmUpSamples = kModelRate;  // one second of silence

// Runs a thread's body under its name; nothing it throws leaves the thread.
template <typename Body>
std::thread start_named(const char* name, Body body) {
  // Only the pointer to the name is captured, so it must outlive the thread, as a literal does.
  // Linux takes at most 15 characters; "stt-transcribe" has 14.
  return std::thread([name, body = std::move(body)]() mutable {
    pthread_setname_np(pthread_self(), name);
    try {
      body();
    } catch (const std::exception& error) {
      speech::log().error("{} ended: {}", name, error.what());
    } catch (...) {
      speech::log().error("{} ended by an unknown exception", name);
    }
  });
}

}  // namespace

std::expected<SttModels, SttError> open_stt_session(const SttConfig& config, const SttDeps& deps) {
  const SttClock& clock = deps.clock ? *deps.clock : system_stt_clock();
  const SteadyTime began = clock.steady_now();

  auto vad = deps.engine->load_model(config.vad_path, speech::Device::CpuOnly);
  if (!vad) {
    return std::unexpected(
        SttError{fmt::format("loading {}: {}", config.vad_path.string(), vad.error().message())});
  }
  auto model = deps.engine->load_model(config.model_path, speech::Device::Automatic);
  if (!model) {
    return std::unexpected(SttError{
        fmt::format("loading {}: {}", config.model_path.string(), model.error().message())});
  }

  SttModels models;
  models.vad = std::move(*vad);
  models.speech = std::move(*model);
  models.clock = &clock;
  // A language the model does not list is no error: the option stays unset and the log line below
  // says "none".
  if (config.language) {
    const auto listed = models.speech->languages();
    if (std::find(listed.begin(), listed.end(), *config.language) != listed.end()) {
      models.options.language = config.language;
    }
  }

  auto session = models.speech->make_session();
  if (!session) return std::unexpected(SttError{session.error().message()});
  models.session = std::move(*session);

  // Run on the very session and options that transcription will use, so a model that loads but
  // cannot decode fails here, before any thread starts.
  const std::vector<float> silence(kWarmUpSamples, 0.0f);
  if (auto warm = models.session->run(silence, models.options); !warm) {
    return std::unexpected(SttError{fmt::format("warming up: {}", warm.error().message())});
  }

  speech::log().info(
      "transcribing with {} on {} (ready in {}, language {})", models.speech->name(),
      models.speech->device_name(),
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - began),
      models.options.language.value_or("none"));
  return models;
}

std::expected<SttSession, SttError> start_stt_session(SttModels models, LineSink sink) {
  auto queue = std::make_shared<UtteranceQueue>();
  auto input = std::make_shared<ChunkChannel>(kInputCapacity);
  const SttClock& clock = models.clock ? *models.clock : system_stt_clock();
  // Read together with base_wall so that both mark the same moment: the listen thread counts
  // utterance starts from base, and the worker gets the wall time.
  const SteadyTime base = clock.steady_now();
  const std::uint64_t base_wall = ticks_since_1601(clock.wall_now());

  SttSession session;
  session.clock_ = &clock;
  try {
    session.listen_ = start_named(
        "stt-listen", [context = ListenContext{input, base, models.vad, queue, &clock}]() mutable {
          run_stt_listen(std::move(context));
        });
  } catch (const std::system_error& error) {
    return std::unexpected(SttError{fmt::format("starting stt-listen: {}", error.what())});
  }
  models.vad.reset();
  try {
    session.transcribe_ = start_named(
        "stt-transcribe",
        [context = std::make_shared<WorkerContext>(WorkerContext{
             std::move(models.speech), std::move(models.session), std::move(models.options), queue,
             base_wall, std::move(sink)})] { run_transcription_worker(std::move(*context)); });
  } catch (const std::system_error& error) {
    // The listen thread ends by itself once the input is gone.
    input->close();
    // Without this, destroying the session on return would wait for the thread to finish. It can
    // run on alone because its context holds its own shares of the channel, the queue and the VAD
    // model.
    session.listen_.detach();
    return std::unexpected(SttError{fmt::format("starting stt-transcribe: {}", error.what())});
  }
  session.input_ = std::move(input);
  return session;
}

// Does nothing on a closed session, and drops the chunk without notice when the channel is full,
// so the caller is never held up by slow listening.
void feed_voice_audio(SttSession& session, std::string_view speaker,
                      std::span<const float> samples) {
  if (!session.input_) return;
  session.input_->try_send(VoiceChunk{
      std::string(speaker), {samples.begin(), samples.end()}, session.clock_->steady_now()});
}

// The order matters: closing the input lets the listen thread flush its voices and close the
// queue, and only then can the transcription thread learn that no more will come. Joining before
// the close would wait forever. A second call finds no input and nothing to join, so the
// destructor may follow an explicit close. Must not be called from either of the two threads, as a
// thread cannot join itself.
void close_stt_session(SttSession& session) {
  if (session.input_) {
    session.input_->close();
    session.input_.reset();
  }
  const bool ran = session.transcribe_.joinable();
  if (session.listen_.joinable()) session.listen_.join();
  if (session.transcribe_.joinable()) session.transcribe_.join();
  // The recogniser's decoder is gone with its thread; glibc keeps the freed heap of that
  // thread's arena unless asked, tens of megabytes the program would hold for good.
  if (ran) malloc_trim(0);
}

SttSession::~SttSession() { close_stt_session(*this); }

}  // namespace orvix_stt
