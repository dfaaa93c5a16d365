// What a finished call leg leaves: the record the Call emits for the history once nothing holds
// it back any more, and this computer's recordings kept with it.
//
// Main thread, inside an update of the Call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "core/store/history.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// The record a finished leg emits (as an event of the Call) for the history.
struct CallRecord {
  std::string room_id;
  std::string room_name;
  bool one_time = false;
  std::vector<std::string> people;  // sorted
  std::vector<orvix_core::store::Traffic> traffic;
  std::vector<orvix_core::store::CallEvent> events;
  std::vector<orvix_core::store::RecordingFile> recordings;
  std::vector<orvix_core::store::SaidLine> transcript;
  std::optional<std::string> traffic_principal;
  Duration duration{0};
  std::optional<WallTime> started;  // the first connection; none when the leg never connected
};

void emit_call_record(Call& call, Duration lasted, kit::Context<Call>& cx);

// Writes the record of the ended leg unless a transcript claim or this computer's transcriber
// still holds it back, or the engine's leave still runs.
void finish_call_if_settled(Call& call, kit::Context<Call>& cx);
// Writes the record of the ended leg now (once: the leg's timer goes with it).
void finish_call(Call& call, kit::Context<Call>& cx);

// Keeps this computer's finished recording for the history (with its per-voice folder).
void save_finished_recording(Call& call, const Recording& recording, std::uint64_t duration_secs,
                             kit::Context<Call>& cx);
// Keeps this computer's running recording, if it has a file, as finished.
void save_running_recording(Call& call, kit::Context<Call>& cx);
// The recording card shows this computer's recording, else the first of the others'.
void refresh_recording_card(Call& call);

// "{stem} voices" beside `recording_path`, when that folder exists.
[[nodiscard]] std::optional<std::string> voices_folder(const std::string& recording_path);

}  // namespace orvix_desktop::call
