/*
 * Builds the state behind the room-settings form and moves it through edits, image loading and
 * saving. The `opening` and `saving` flags keep those steps apart: each is set before its wait
 * begins, and a save is refused while either is set. A save takes the name from the text field and
 * the icon from `new_icon`, `zoom` and `pan_offset`, then hands copies to a task that comes back
 * through a weak handle. A successful result goes into the Shell's store, and `CloseRequested`
 * follows unless a notice has to stay readable.
 */
#include "apps/desktop/src/windows/rooms/room_settings.h"

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/account/room_requests.h"
#include "apps/desktop/src/state/account/sign_in_requests.h"
#include "apps/desktop/src/ui/png_data_url.h"
#include "apps/desktop/src/windows/rooms/icon_crop.h"
#include "apps/desktop/src/windows/rooms/icon_data_url.h"
#include "apps/desktop/src/windows/rooms/room_icon_tasks.h"
#include "core/store/room_cache.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::rooms {
namespace {

// The first `most` characters of UTF-8 `text` (continuation bytes do not count).
std::string first_chars(std::string_view text, std::size_t most) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character; any other byte starts one. For "né!" with
    // `most` 2, the starts are at bytes 0, 1 and 3; at byte 3 the count is already 2, so bytes 0
    // to 2 ("né") are returned whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == most) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

std::string name_to_save(const RoomSettings& view, kit::App& app) {
  const std::string& text = app.read(view.name_input).text();
  // Trimming comes before the cut, so leading blanks do not use up the 64 characters. A name of
  // blanks only becomes empty, which save_room_settings takes as nothing to save.
  return first_chars(orvix_core::text::trim_white_space(text), kRoomNameMaxChars);
}

void apply_saved_room_settings(shell::Shell& shell, const orvix_core::store::SavedRoom& room,
                               kit::Context<shell::Shell>& cx) {
  orvix_core::store::rename_saved_room(shell.store, room.id, room.name);
  orvix_core::store::upsert_saved_room(shell.store, room);
  // Saved only after both changes to the store, so that what is written includes them.
  shell::save_store(shell);
  cx.notify();
}

}  // namespace

kit::Entity<RoomSettings> new_room_settings(kit::App& app, kit::Window& window,
                                            orvix_core::store::SavedRoom room,
                                            shell::Session session, bool is_owner) {
  auto field = app.new_entity<text_input::TextInput>([&](kit::Context<text_input::TextInput>&) {
    auto input = text_input::TextInput::create_with_text(room.name, "Room name");
    input.max_chars = kRoomNameMaxChars;
    return input;
  });
  // The field has to exist before the view, which keeps it and subscribes to its events.
  app.read(field).focus_text_input(window);
  return app.new_entity<RoomSettings>([&](kit::Context<RoomSettings>& cx) {
    RoomSettings view{.room = std::move(room), .session = std::move(session), .name_input = field};
    // Read from `view.room` because the parameter `room` has been moved from. The copy is separate
    // so that Remove can clear it while `room` stays as it was when the dialog opened.
    view.existing_icon = view.room.icon;
    if (view.existing_icon) view.existing_icon_image = ui::png_data_url(*view.existing_icon);
    view.is_owner = is_owner;
    view.name_subscription = cx.template subscribe<text_input::TextInputEvent>(
        field, [](RoomSettings& v, const text_input::TextInputEvent& event,
                  kit::Context<RoomSettings>& cx) {
          switch (event) {
            case text_input::TextInputEvent::Changed:
              // Redraws the form, since the Save button's dimming and the fallback avatar both
              // depend on the typed name.
              cx.notify();
              break;
            case text_input::TextInputEvent::Submit:
              save_room_settings(v, cx);
              break;
            case text_input::TextInputEvent::Cancel:
              // The dialog stays open during a save so that its result, above all an error, still
              // has somewhere to appear.
              if (v.saving) {
                cx.notify();
              } else {
                cx.emit(CloseRequested{});
              }
              break;
          }
        });
    return view;
  });
}

void replace_icon_image(RoomSettings& view, std::optional<rooms::IconImage> image) {
  view.new_icon = std::move(image);
}

bool same_account_as_opened(const RoomSettings& view, kit::App& app) {
  // Checked before a save and again when its result arrives, because the user can sign out or
  // switch accounts in between.
  return app.read(shell::global_shell(app)).session.token == view.session.token;
}

void clamp_icon_offset(RoomSettings& view) {
  if (!view.new_icon) {
    view.pan_offset = {0, 0};
    return;
  }
  view.pan_offset = rooms::clamp_icon_offset(view.new_icon->width, view.new_icon->height, view.zoom,
                                             view.pan_offset);
}

void set_icon_zoom(RoomSettings& view, float zoom, kit::Context<RoomSettings>& cx) {
  // The zoom is stored as given, so callers pass a value already converted by the slider or wheel
  // helper. The clamp must follow it: an offset that fitted a larger zoom can reach too far once
  // the image shrinks.
  view.zoom = zoom;
  clamp_icon_offset(view);
  cx.notify();
}

void save_room_settings(RoomSettings& view, kit::Context<RoomSettings>& cx) {
  kit::App& app = cx.app();
  // While an image is opening, a save would go out without it, so it is refused until the load has
  // ended.
  if (view.saving || view.opening || !same_account_as_opened(view, app)) return;
  const std::string name = name_to_save(view, app);
  if (name.empty()) return;
  if (!view.is_owner) {
    app.update(shell::global_shell(app), [&](shell::Shell& shell, kit::Context<shell::Shell>& scx) {
      account::rename_room(shell, scx, view.room.id, name);
    });
    cx.emit(CloseRequested{});
    return;
  }
  // Starts as Keep, so an untouched icon is left out of the request.
  rooms::IconChange change;
  if (view.icon_changed) {
    if (view.new_icon) {
      // The crop is cut from the image's own pixels with the zoom and offset now on screen.
      const auto pixels =
          rooms::render_icon_crop(view.new_icon->rgba, view.new_icon->width, view.new_icon->height,
                                  view.zoom, view.pan_offset);
      auto url = rooms::icon_data_url(pixels);
      // Returning before `saving` is set leaves the form usable, so the user can pick another
      // image or try again.
      if (!url) {
        view.notice = url.error();
        cx.notify();
        return;
      }
      change = rooms::IconChange{rooms::IconChangeKind::Set, std::move(*url)};
    } else if (view.existing_icon) {
      change = rooms::IconChange{rooms::IconChangeKind::Set, *view.existing_icon};
    } else {
      change = rooms::IconChange{rooms::IconChangeKind::Remove, {}};
    }
  }
  // Set before the task is spawned, so a second Enter or click finds it and returns.
  view.saving = true;
  app.update(view.name_input,
             [](text_input::TextInput& input, kit::Context<text_input::TextInput>& icx) {
               input.disable_text_input(icx);
             });
  view.notice.clear();
  cx.notify();
  // The request uses the session the dialog opened with, not whatever the Shell holds by then.
  app.spawn(rooms::save_room_icon_task(
                app, view.session, view.room.id, name, std::move(change),
                [weak = cx.weak_entity()](kit::App& a, rooms::SaveOutcome outcome) {
                  a.update_weak(weak, [&](RoomSettings& v, kit::Context<RoomSettings>& vcx) {
                    room_settings_saved(v, std::move(outcome.room), std::move(outcome.notice), vcx);
                  });
                }))
      .detach();
}

rooms::IconLoad icon_load_into(kit::WeakEntity<RoomSettings> view) {
  return rooms::IconLoad{
      .opening = [view](kit::App& app) {
        // The result of update_weak is passed on: false means the dialog has gone, and the chosen
        // file is then not read.
        return app.update_weak(
            view, [](RoomSettings& v, kit::Context<RoomSettings>& cx) { room_icon_opening(v, cx); });
      },
      .loaded = [view](kit::App& app, std::expected<rooms::IconImage, std::string> loaded) {
        app.update_weak(view, [&](RoomSettings& v, kit::Context<RoomSettings>& cx) {
          store_loaded_room_icon(v, std::move(loaded), cx);
        });
      }};
}

void room_icon_opening(RoomSettings& view, kit::Context<RoomSettings>& cx) {
  view.opening = true;
  view.notice.clear();
  cx.notify();
}

void store_loaded_room_icon(RoomSettings& view, std::expected<rooms::IconImage, std::string> loaded,
                            kit::Context<RoomSettings>& cx) {
  view.opening = false;
  // Only a successful load replaces the image and resets zoom and position. After a failure an
  // earlier choice stays as it was, with the reason shown below the form.
  if (loaded) {
    replace_icon_image(view, std::move(*loaded));
    view.icon_changed = true;
    view.zoom = 1;
    view.pan_offset = {0, 0};
  } else {
    view.notice = kCouldNotOpenImageText + loaded.error();
  }
  cx.notify();
}

void room_settings_saved(RoomSettings& view,
                         std::expected<orvix_core::store::SavedRoom, SaveError> outcome,
                         std::optional<std::string> notice, kit::Context<RoomSettings>& cx) {
  kit::App& app = cx.app();
  // Comes first so that a result for the old account is not written into the store now used by
  // another.
  if (!same_account_as_opened(view, app)) {
    cx.emit(CloseRequested{});
    return;
  }
  view.saving = false;
  app.update(view.name_input,
             [](text_input::TextInput& input, kit::Context<text_input::TextInput>& icx) {
               input.enable_text_input(icx);
             });
  if (outcome) {
    app.update(shell::global_shell(app), [&](shell::Shell& shell, kit::Context<shell::Shell>& scx) {
      apply_saved_room_settings(shell, *outcome, scx);
    });
    if (notice) {
      // The name was saved but the icon was not, so the dialog stays open to say so.
      view.notice = std::move(*notice);
    } else {
      cx.emit(CloseRequested{});
    }
  } else {
    const bool refused = app.update(shell::global_shell(app), [&](shell::Shell& shell,
                                                                  kit::Context<shell::Shell>& scx) {
      // True means the Shell has dealt with the failure as a rejected session, so the dialog
      // closes; otherwise the error text is shown and the user can try again.
      return account::on_session_rejected(shell, scx, outcome.error().status, view.session.token);
    });
    if (refused) {
      cx.emit(CloseRequested{});
    } else {
      view.notice = outcome.error().text;
    }
  }
  cx.notify();
}

}  // namespace orvix_desktop::rooms
