// Opening the room-access window: an open one for the same room is brought forward, else a
// new one is built after the current update.
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/windows/rooms/room_access.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/kit/app/window_lookup.h"

namespace orvix_desktop::rooms {
namespace {

using text_input::TextInput;
using text_input::TextInputEvent;

constexpr kit::Size kWindowSize{540, 650};
constexpr kit::Size kMinimumSize{460, 420};

// The limit is set on the field before it becomes an entity, so it applies from the first
// keystroke.
kit::Entity<TextInput> new_field(kit::App& app, const char* placeholder, std::size_t max_chars) {
  return app.new_entity<TextInput>([&](auto&) {
    TextInput field = TextInput::create(placeholder);
    field.max_chars = max_chars;
    return field;
  });
}

// Changed re-renders, Enter runs `submit`, Escape closes the window.
kit::Subscription follow_field(kit::Context<RoomAccess>& cx, const kit::Entity<TextInput>& field,
                               shell::RoomAccessAction submit) {
  return cx.template subscribe<TextInputEvent>(
      field, [submit](RoomAccess& view, const TextInputEvent& event, kit::Context<RoomAccess>& c) {
        switch (event) {
          case TextInputEvent::Changed:
            c.notify();
            break;
          case TextInputEvent::Submit:
            view.run_room_access_action(submit, c);
            break;
          case TextInputEvent::Cancel:
            // Deferred so that the window is not closed while its own view is still handling the
            // key. The closure holds the window's id, not the view.
            c.app().defer([id = view.window](kit::App& app) { app.close_window(id); });
            break;
        }
      });
}

}  // namespace

void open_room_access_window(kit::App& app, std::optional<std::string> room_id) {
  // A window whose account changed or whose room was closed is not reused.
  const auto open = kit::raise_window<RoomAccess>(app, [&](const RoomAccess& view) {
    // Two empty ids compare equal, so asking for a new room raises an open window that has no room
    // yet.
    return view.state.room_id == room_id && !view.state.session_rejected && !view.state.closed;
  });
  if (open) {
    // A raised window may show old data, so it reloads, unless an action is already under way in
    // it.
    app.update(*open, [](RoomAccess& v, kit::Context<RoomAccess>& cx) {
      if (!v.state.busy) v.run_room_access_action(shell::RoomAccessAction::Refresh, cx);
    });
    return;
  }
  // The id moves into the closure, which runs after this call has returned. The result can be
  // dropped because a failed opening is logged by the builder.
  app.defer(
      [room_id = std::move(room_id)](kit::App& a) { (void)build_room_access_window(a, room_id); });
}

std::expected<kit::AnyWindowHandle, kit::Error> build_room_access_window(
    kit::App& app, std::optional<std::string> room_id) {
  kit::WindowOptions options;
  options.title = room_id ? "Room access" : "New room";
  options.size = kWindowSize;
  options.min_size = kMinimumSize;
  auto opened = app.open_window<RoomAccess>(options, [&](kit::Window& window, kit::App& a) {
    return a.new_entity<RoomAccess>([&](kit::Context<RoomAccess>& cx) {
      const shell::Shell& shell = a.read(shell::global_shell(a));
      RoomAccess view{.room_name_input = new_field(a, "Room name", TextInput::kDefaultMaxChars),
                      .email_input = new_field(a, "Their email", kEmailMaxChars),
                      .window = window.id()};
      // The session is copied as it is at opening; later changes of the shell reach the view
      // through the observer below.
      view.state.session = shell.session;
      view.state.room_id = room_id;
      // Only a window without a room starts in the name field, ready for typing.
      if (!room_id) window.focus(a.read(view.room_name_input).focus_handle);
      // Enter creates the room from the name field and invites a member from the e-mail field. The
      // view keeps its subscriptions itself, so they last as long as it does.
      view.subscriptions.push_back(
          follow_field(cx, view.room_name_input, shell::RoomAccessAction::Create));
      view.subscriptions.push_back(
          follow_field(cx, view.email_input, shell::RoomAccessAction::InviteMember));
      view.subscriptions.push_back(cx.observe(
          shell::global_shell(a),
          [](RoomAccess& v, kit::Context<RoomAccess>& c) { v.watch_room_access_account(c); }));
      return view;
    });
  });
  // Logged here and also returned, since the deferred caller ignores the result.
  if (!opened) {
    logging::logger(logging::Target::Rooms)->warn("open room access: {}", opened.error().message);
    return std::unexpected(opened.error());
  }
  // The first steps run on the built view: its call, and the first load of its room.
  (void)app.update_window(*opened,
                          [](RoomAccess& view, kit::Window&, kit::Context<RoomAccess>& cx) {
                            view.link_room_access_call(cx);
                            // A new-room window has nothing to load, but its call is linked all
                            // the same.
                            if (view.state.room_id)
                              view.run_room_access_action(shell::RoomAccessAction::Refresh, cx);
                          });
  return kit::AnyWindowHandle(opened->id(), typeid(RoomAccess));
}

}  // namespace orvix_desktop::rooms
