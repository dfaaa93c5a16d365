// Making this computer the transcriber of the current call.
//
//   engine.start_transcript({.models_folder = dir, .model_id = "parakeet-tdt-0.6b-v3",
//                            .model_file = "parakeet-tdt-0.6b-v3-Q8_0.gguf"});
//
// `start_transcript_task` runs `run_transcription`: it checks that nobody else transcribes (or,
// for a take-over, that the member handing over still announces the claim its ask carried),
// opens the speech session, checks again, announces "<model id>@<claim>" in
// "yantcall.transcribing", and connects the call's voices (the audio tap) to the session. The
// lines it hears are kept and sent to every member one by one by `transcript_line_sender_task`.
// Then the start is settled against a member that started at the same moment: the smaller claim
// gives way. Runs as tasks on the engine runtime; the state lock is never held while waiting.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/call/engine_context.h"
#include "core/call/speech_transcriber.h"
#include "core/call/transcribe_feed.h"

namespace orvix_core::call {

struct TranscriptHandover {
  std::string from;                    // the member handing its transcript over
  std::optional<std::uint64_t> claim;  // the claim its ask carried
};

struct TranscriptStartRequest {
  std::optional<TranscriptHandover> handover;  // an accepted take-over ask
  std::filesystem::path models_folder;
  std::optional<std::string> language;  // none: detect automatically
  std::string model_id;                 // the speech model's catalogue id
  // The files of the speech model and of the voice-activity model: names in the models folder,
  // or the paths of models installed with the program.
  std::string model_file;
  std::string voice_activity_file = std::string(kVoiceActivityFile);
  bool keep_claim = false;              // a restart after a rejoin keeps the last claim number
};

// Why a start did not end running: stopped while it got ready (`stopped`, with the member the
// stop came from), or a sentence for the user.
struct TranscriptStartError {
  bool stopped = false;
  std::optional<std::string> by;
  std::string text;
};

[[nodiscard]] runtime::Awaitable<std::expected<void, TranscriptStartError>> run_transcription(
    Context context, TranscriptStartRequest request, std::shared_ptr<livekit::Room> room,
    std::uint64_t call_generation, std::uint64_t transcript_generation);

// Runs the start, returns the state to stopped, reports its outcome to the desktop (unless the
// call was left meanwhile) and settles a simultaneous start.
runtime::Awaitable<void> start_transcript_task(Context context, TranscriptStartRequest request,
                                               std::shared_ptr<livekit::Room> room,
                                               std::uint64_t call_generation,
                                               std::uint64_t transcript_generation);

// Keeps each line of the local transcription (while its call is the current one) and sends it
// to every member, in order, until the line channel is closed and empty.
runtime::Awaitable<void> transcript_line_sender_task(Context context,
                                                     std::shared_ptr<LineChannel> lines,
                                                     std::uint64_t call_generation,
                                                     std::shared_ptr<livekit::Room> room);

}  // namespace orvix_core::call
