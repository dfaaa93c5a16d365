// What each settings control changes in the store, and how the change is saved.
//
// Usage (a control's click handler, main thread):
//   change_settings_now(app, [&](Store& s) { set_screen_first(s.recording, true); });
//   change_summaries_later(app, [&](SummarySettings& s) { connect_provider(s, "openai"); });
//
// The edits are plain functions on the store's sections, so they are tested without a Shell. A
// switch flips the value stored when it is clicked (not the one it was drawn with, so two clicks
// before the window draws again both count); a choice stores the value it stands for. An edit that
// names a provider or a model set-up that no longer exists changes nothing; the change is still
// saved and the Shell still notified.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/models/speech_model.h"
#include "core/store/settings.h"
#include "core/store/store.h"

namespace kit {
class App;
}

namespace orvix_desktop::shell {

// ---- recording, call and transcription (saved at once)
void set_recording_folder(orvix_core::store::RecordingSettings& recording, std::string folder);
void reset_recording_folder(orvix_core::store::RecordingSettings& recording);
void set_screen_first(orvix_core::store::RecordingSettings& recording, bool screen_first);
void toggle_each_voice(orvix_core::store::RecordingSettings& recording);
void set_bubble_each(orvix_core::store::CallSettings& call, bool bubble_each);
void choose_speech_model(orvix_core::store::TranscriptionSettings& transcription,
                         std::string model_id);
// The spoken language (none: detect it). A chosen catalogue model that does not list the new
// language is no longer chosen, so the page suggests one that does.
void apply_spoken_language(orvix_core::store::TranscriptionSettings& transcription,
                           std::optional<std::string> language,
                           const orvix_core::models::Catalogue& catalogue);
// The switch "Open the transcript window when a transcript starts" shows the opposite of this
// field.
void toggle_keep_window_closed(orvix_core::store::TranscriptionSettings& transcription);
void toggle_accept_asks(orvix_core::store::TranscriptionSettings& transcription);

// ---- summaries (saved 600 ms after the last change)
// Appends the provider with no address and no models unless it is connected already.
void connect_provider(orvix_core::store::SummarySettings& summaries, std::string_view id);
// Removes every provider with this id and its models; the summarizer is left as it was.
void disconnect_provider(orvix_core::store::SummarySettings& summaries, std::string_view id);
void set_provider_address(orvix_core::store::SummarySettings& summaries, std::string_view id,
                          std::string base_url);
// Adds a model under the provider with the larger of `proposed_id` and one more than every id
// in use, so ids stay unique and grow when the clock goes back or two come within a
// millisecond. The id given, or none when the provider is not connected.
std::optional<std::uint64_t> insert_model_setup(orvix_core::store::SummarySettings& summaries,
                                                std::string_view provider_id, std::string model,
                                                std::uint64_t proposed_id);
// Another model for a set-up; an effort the new model does not offer (`offered` is empty when
// it offers none) is dropped.
void change_setup_model(orvix_core::store::SummarySettings& summaries, std::uint64_t setup_id,
                        std::string model, std::span<const std::string> offered);
// Removes the set-up from every provider; a summarizer naming it is cleared.
void remove_model_setup(orvix_core::store::SummarySettings& summaries, std::uint64_t setup_id);
// The set-up's effort; none is the provider's default.
void set_model_effort(orvix_core::store::SummarySettings& summaries, std::uint64_t setup_id,
                      std::optional<std::string> effort);
// After a model listing: each set-up named here goes back to the provider's default effort.
void reset_unsupported_efforts(orvix_core::store::SummarySettings& summaries,
                               std::span<const std::uint64_t> setup_ids);
void choose_summarizer(orvix_core::store::SummarySettings& summaries, std::uint64_t setup_id);
void set_summary_instructions(orvix_core::store::SummarySettings& summaries,
                              std::string instructions);

// ---- on the Shell
// One Shell update: `edit` on the store, "local.json" written at once, the Shell notified.
void change_settings_now(kit::App& app, const std::function<void(orvix_core::store::Store&)>& edit);
// One Shell update: `edit` on the summaries section, the delayed save (re)started, the Shell
// notified at once (the window shows the change before it reaches the file).
void change_summaries_later(kit::App& app,
                            const std::function<void(orvix_core::store::SummarySettings&)>& edit);

}  // namespace orvix_desktop::shell
