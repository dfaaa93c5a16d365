/*
 * Carries out the commands for the microphone, camera, screen share, pokes, transcription and call
 * windows. Media commands ask the engine and leave `mic_on` and `my_share` alone; during a rejoin
 * the microphone and camera toggles write the wanted state into the Call instead. Transcription
 * starts go through `choose_model_and_transcribe`, which either starts the engine or begins a
 * model download, with `transcript_starting` telling the two apart. An accepted ask takes the same
 * path, after its handover has been recorded.
 */
#include "apps/desktop/src/state/call/call_commands.h"

#include <filesystem>

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/pokes.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::call::TranscriptMessage;
using orvix_core::models::SpeechModel;

// Takes the open ask off the call and, unless it only asks to carry on, answers its sender;
// the ask, or nothing when none was open.
std::optional<TranscriptAsk> answer_transcript_ask(Call& call, bool yes) {
  // The ask is taken off before the answer goes out, so a second accept or decline finds none and
  // sends nothing.
  auto ask = std::exchange(call.transcript_ask, std::nullopt);
  if (ask && ask->kind != AskKind::CarryOn) {
    call.engine->send_transcript_message(ask->identity,
                                         TranscriptMessage{TranscriptMessage::Answer{yes}});
  }
  return ask;
}

const char* camera_state_name(CameraState state) {
  switch (state) {
    case CameraState::Off:
      return "off";
    case CameraState::Starting:
      return "starting";
    case CameraState::On:
      return "on";
  }
  return "unknown";
}

}  // namespace

void toggle_mute(Call& call, kit::Context<Call>& cx) {
  // A hold counts as open. With `mic_on` false and the control held, the press closes the
  // microphone, and clearing `talk_key_held` makes the later `release_mic_control` a no-op.
  const bool open = call.mic_on || call.talk_key_held;
  call.talk_key_held = false;
  call.talk_key_watch = false;
  if (call.talk_key_since) call.talk_key_used = true;
  call.muted_speech_at.reset();
  call.engine->set_mic(!open);
  // While rejoining, the new state is recorded here, so the next press toggles from it. `open` is
  // the state before the press, which is why it is also the new value of `muted`.
  if (call.rejoin) {
    call.mic_on = !open;
    cx.app().update(call.me, [&](Member& me, kit::Context<Member>& mcx) {
      me.muted = open;
      mcx.notify();
    });
  }
  cx.notify();
}

void toggle_camera(Call& call, kit::Context<Call>& cx) {
  const CameraState state = call.camera_state;
  logging::logger(logging::Target::Call)
      ->debug("camera pressed state={}{}", camera_state_name(state), call.rejoin ? " rejoining" : "");
  // The engine is not asked for a camera during a rejoin; the wish is kept for the connection.
  // From Off a press gives Starting with `camera_on_connect` true, and a second press gives Off
  // with it false.
  if (call.rejoin) {
    call.camera_on_connect = state == CameraState::Off;
    call.camera_state = state == CameraState::Off ? CameraState::Starting : CameraState::Off;
    cx.notify();
    return;
  }
  switch (state) {
    case CameraState::On:
      call.engine->stop_camera();
      cx.app().update(call.me, [](Member& me, kit::Context<Member>& mcx) {
        me.camera.reset();
        mcx.notify();
      });
      call.camera_state = CameraState::Off;
      break;
    // A press during the start is ignored, so the engine is not asked for the camera twice.
    case CameraState::Starting:
      return;
    case CameraState::Off: {
      // The two halves of one preview: the sink goes to the engine, which fills it, and the view
      // goes to the own Member, which shows it.
      auto [view, sink] = open_self_video(cx.app(), "self-view", VideoPacing::Display, nullptr,
                                          call.me.downgrade());
      call.engine->start_camera(std::move(sink));
      cx.app().update(call.me, [&](Member& me, kit::Context<Member>& mcx) {
        me.camera = std::move(view);
        mcx.notify();
      });
      call.camera_state = CameraState::Starting;
      break;
    }
  }
  cx.notify();
}

void toggle_screen_share(Call& call, kit::Context<Call>& cx) {
  // Stopping only asks the engine: `my_share` and the preview stay as they are here, and
  // `clear_my_screen_preview` is what removes the preview.
  if (call.my_share) {
    call.engine->stop_screen_share();
    return;
  }
  auto [view, sink] = open_self_video(cx.app(), "self-screen", VideoPacing::ScreenPreview, nullptr,
                                      call.me.downgrade());
  call.engine->share_screen(0, 0, call.share_settings.fps, call.share_settings.kind,
                            std::move(sink));
  cx.app().update(call.me, [&](Member& me, kit::Context<Member>& mcx) {
    me.screen = std::move(view);
    mcx.notify();
  });
  cx.notify();
}

// Notifies the own Member, not the Call, and only when there was a preview to remove.
void clear_my_screen_preview(Call& call, kit::App& app) {
  app.update(call.me, [](Member& me, kit::Context<Member>& mcx) {
    if (!me.screen) return;
    me.screen.reset();
    mcx.notify();
  });
}

void poke_member(Call& call, std::string identity, std::string_view name, kit::Context<Call>& cx) {
  if (call.leg != Leg::Connected || call.away) return;
  std::string principal(principal_of(identity));
  // Pokes are counted by principal, so two identities of the same principal share one entry. The
  // entry is made before the request is spawned, which stops a second press from sending another.
  if (call.poked.contains(principal)) return;
  call.poked.emplace(principal, PokeState::Requested);
  cx.notify();
  spawn_poke_request(call, std::move(principal), std::string(first_word(name)), cx);
}

void accept_poke(Call& call, kit::Context<Call>& cx) {
  // Taken off the call first, so a second press cannot ask the host to move twice.
  auto poke = std::exchange(call.poke, std::nullopt);
  if (!poke) return;
  cx.notify();
  call.host->move_into_poked_call(
      cx.app(), CallTarget{.room = std::move(poke->room), .name = std::move(poke->room_name)});
}

// A chosen model that the catalogue does not list falls back to the one recommended for the
// language. The address of the result is kept in `transcript_starting`, so the entry must stay
// valid while a download is pending.
const SpeechModel& model_catalogue_entry(const orvix_core::models::Catalogue& catalogue,
                                         const orvix_core::store::TranscriptionSettings& settings) {
  if (settings.model) {
    if (const SpeechModel* model = orvix_core::models::model_by_id(catalogue, *settings.model)) {
      return *model;
    }
  }
  return orvix_core::models::recommended_model(catalogue, settings.language);
}

bool model_is_installed(Call& call, const SpeechModel& model, kit::App& app) {
  return call.host->model_status(app, model).kind == ModelStatus::Kind::Ready;
}

void choose_model_and_transcribe(Call& call, kit::Context<Call>& cx) {
  if (call.transcript_starting || call.leg != Leg::Connected || call.away) return;
  // A running transcriber blocks a new start unless it is another member's and a handover was
  // accepted. One on this computer blocks it in every case.
  const bool taking_over = call.handover && call.transcriber && !call.transcriber->is_local;
  if (call.transcriber && !taking_over) return;
  const SpeechModel& model =
      model_catalogue_entry(call.host->catalogue(), call.host->transcription_settings(cx.app()));
  if (model_is_installed(call, model, cx.app())) {
    start_transcript_with_model(call, model, cx);
  } else {
    // A non-null model marks a download, which `toggle_transcript` can still cancel.
    call.transcript_starting = &model;
    call.host->start_model_download(cx.app(), model);
  }
  cx.notify();
}

void start_transcript_with_model(Call& call, const SpeechModel& model, kit::Context<Call>& cx) {
  const auto settings = call.host->transcription_settings(cx.app());
  // Taken off the call as it is used, so a later start does not present the same claim again.
  auto handover = std::exchange(call.handover, std::nullopt);
  TranscriptStart start{.model = &model,
                        .voice_activity = &call.host->catalogue().voice_activity,
                        .models_dir = call.host->models_dir().value_or(std::filesystem::path()),
                        .language = settings.language,
                        .restart = call.transcript_restarting};
  if (handover) {
    start.handover_claim = handover->claim;
    start.handover_from = std::move(handover->from);
  }
  call.engine->start_transcript(std::move(start));
  // The optional holds a null pointer, which is not the same as being empty: a start is under way,
  // so `choose_model_and_transcribe` refuses another, but there is no download for
  // `toggle_transcript` to cancel.
  call.transcript_starting = static_cast<const SpeechModel*>(nullptr);
  cx.notify();
}

void toggle_transcript(Call& call, kit::Context<Call>& cx) {
  if (call.transcriber) {
    if (call.transcriber->is_local) {
      call.engine->stop_transcript();
    } else {
      // Another member's transcript can only be stopped by asking their computer. In both cases
      // `call.transcriber` is left as it is here.
      call.engine->send_transcript_message(call.transcriber->identity,
                                           TranscriptMessage{TranscriptMessage::Stop{}});
    }
    cx.notify();
    return;
  }
  if (!call.transcript_starting) {
    choose_model_and_transcribe(call, cx);
    return;
  }
  // `waiting` is a copy of the pointer, so its id can still be read after the reset.
  if (const SpeechModel* waiting = *call.transcript_starting) {
    call.transcript_starting.reset();
    call.host->cancel_model_download(cx.app(), waiting->id);
    cx.notify();
  }
}

void ask_member_to_transcribe(Call& call, std::string_view identity, kit::Context<Call>& cx) {
  // Refused while another member transcribes. When this computer does, the same request becomes
  // one to take over.
  if (call.transcriber && !call.transcriber->is_local) return;
  const bool take_over = call.transcriber && call.transcriber->is_local;
  call.engine->add_asked_member(std::string(identity), take_over);
  std::string word;
  if (auto member = find_member_by_identity(call.members, identity, cx.app())) {
    word = std::string(first_word(cx.app().read(*member).name));
  }
  show_call_notice(call,
                   Notice{.text = take_over ? fmt::format("Asked {} to take over", word)
                                            : fmt::format("Asked {} to transcribe", word)},
                   cx);
}

void accept_transcript_ask(Call& call, kit::Context<Call>& cx) {
  const auto ask = answer_transcript_ask(call, true);
  if (!ask) return;
  // The recorded claim is what lets `choose_model_and_transcribe` go past the member still
  // transcribing. A CarryOn ask leaves the handover untouched, and other kinds drop one left from
  // before.
  if (ask->kind == AskKind::TakeOver) {
    call.handover = Handover{.claim = ask->claim, .from = ask->identity};
  } else if (ask->kind != AskKind::CarryOn) {
    call.handover.reset();
  }
  choose_model_and_transcribe(call, cx);
  cx.notify();
}

void decline_transcript_ask(Call& call, kit::Context<Call>& cx) {
  if (answer_transcript_ask(call, false)) cx.notify();
}

std::string transcript_status_text(const Call& call) {
  // A transcriber goes before a pending start, so during a takeover the text names the present one
  // until it is replaced.
  if (!call.transcriber) {
    if (!call.transcript_starting) return "Stopped";
    if (const SpeechModel* model = *call.transcript_starting) {
      return fmt::format("Downloading {}\u2026", model->name);
    }
    return "Starting\u2026";
  }
  const std::string suffix =
      call.transcriber->model ? fmt::format(" \u00b7 {}", call.transcriber->model->name) : "";
  if (call.transcriber->is_local) return fmt::format("On {}{}", "your computer", suffix);
  return fmt::format("On {}'s computer{}", first_word(call.transcriber->name), suffix);
}

void set_transcript_shown(Call& call, bool shown, kit::Context<Call>& cx) {
  // An unchanged value returns early, which spares the views a redraw and the host a window sync.
  if (call.transcript_shown == shown) return;
  call.transcript_shown = shown;
  cx.notify();
  call.host->sync_call_windows(cx.app(), cx.entity());
}

// The user's setting to keep the window closed is honoured here only; `set_transcript_shown`
// called directly shows it regardless.
void show_transcript_window(Call& call, kit::Context<Call>& cx) {
  if (call.host->transcription_settings(cx.app()).keep_window_closed) return;
  set_transcript_shown(call, true, cx);
}

void open_screen_window(Call& call, ScreenKey key, std::optional<kit::AnyWindowHandle> window,
                        kit::Context<Call>& cx) {
  if (call.screen_windows.contains(key)) return;
  call.screen_windows.emplace(std::move(key), window);
  cx.notify();
  call.host->sync_call_windows(cx.app(), cx.entity());
}

void close_screen_window(Call& call, const ScreenKey& key, kit::Context<Call>& cx) {
  auto it = call.screen_windows.find(key);
  if (it == call.screen_windows.end()) return;
  // Read before the erase, which invalidates the iterator. An entry without a window is removed
  // with neither a notification nor a window sync.
  const bool had_window = it->second.has_value();
  call.screen_windows.erase(it);
  if (!had_window) return;
  cx.notify();
  call.host->sync_call_windows(cx.app(), cx.entity());
}

}  // namespace orvix_desktop::call
