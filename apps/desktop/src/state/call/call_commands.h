// The commands of a running call: microphone, camera, screen share, pokes, the transcript
// protocol and screen windows.
//
// Each runs on the main thread inside an update of the Call, tells the engine what to do, sets
// the "starting" states and notifies the Call; the final state always comes back as an engine
// event. A command that does not apply in the current state returns without a change and
// without a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

void toggle_mute(Call& call, kit::Context<Call>& cx);
void toggle_camera(Call& call, kit::Context<Call>& cx);
void toggle_screen_share(Call& call, kit::Context<Call>& cx);
void clear_my_screen_preview(Call& call, kit::App& app);

// Pokes the member `identity` (whose display name is `name`) into this call.
void poke_member(Call& call, std::string identity, std::string_view name, kit::Context<Call>& cx);
void accept_poke(Call& call, kit::Context<Call>& cx);

void choose_model_and_transcribe(Call& call, kit::Context<Call>& cx);
void start_transcript_with_model(Call& call, const orvix_core::models::SpeechModel& model,
                                 kit::Context<Call>& cx);
void toggle_transcript(Call& call, kit::Context<Call>& cx);
void ask_member_to_transcribe(Call& call, std::string_view identity, kit::Context<Call>& cx);
void accept_transcript_ask(Call& call, kit::Context<Call>& cx);
void decline_transcript_ask(Call& call, kit::Context<Call>& cx);
// "Stopped", "Starting…", "Downloading {}…", "On your computer · {}", "On Ann's computer · {}".
[[nodiscard]] std::string transcript_status_text(const Call& call);

// The speech model the transcription settings choose: the named catalogue model, else the one
// recommended for the language.
[[nodiscard]] const orvix_core::models::SpeechModel& model_catalogue_entry(
    const orvix_core::models::Catalogue& catalogue,
    const orvix_core::store::TranscriptionSettings& settings);
[[nodiscard]] bool model_is_installed(Call& call, const orvix_core::models::SpeechModel& model,
                                      kit::App& app);

void set_transcript_shown(Call& call, bool shown, kit::Context<Call>& cx);
// Opens the transcript window unless the settings keep it closed.
void show_transcript_window(Call& call, kit::Context<Call>& cx);
void open_screen_window(Call& call, ScreenKey key, std::optional<kit::AnyWindowHandle> window,
                        kit::Context<Call>& cx);
void close_screen_window(Call& call, const ScreenKey& key, kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
