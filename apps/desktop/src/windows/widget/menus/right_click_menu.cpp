/*
 * Offers the call's native menu on a right click and runs what the user picks. Opening it copies
 * the call's microphone, camera and sharing state into the menu entries and stores a waiting task
 * on the capsule. That task receives one index and reaches the call through the weak widget
 * handle, so a pick has no effect once the widget is gone.
 */
#include "apps/desktop/src/windows/widget/menus/right_click_menu.h"

#include <optional>
#include <utility>

#include "apps/desktop/src/state/call/call_actions.h"
#include "platform/kit/app/app.h"
#include "platform/linux/window/widget_menu.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

void open_capsule_menu(Capsule& capsule, kit::Window&, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(capsule.call);
  // A camera that is still starting counts as on, since every state but `Off` sets the flag.
  const lw::WidgetMenuState state{
      .mic_muted = !call.mic_on,
      .camera_on_or_starting = call.camera_state != call::CameraState::Off,
      .sharing_or_starting = call.my_share.has_value() || app.read(call.me).screen.has_value()};
  kit::Receiver<std::size_t> picks = lw::open_native_menu(app, lw::widget_menu_entries(state));
  capsule.menu_task = app.spawn(await_native_menu_choice(app, cx.weak_entity(), std::move(picks)));
}

kit::Task<void> await_native_menu_choice(kit::App& app, kit::WeakEntity<Capsule> widget,
                                         kit::Receiver<std::size_t> picks) {
  auto next = picks.recv();
  const std::optional<std::size_t> index = co_await next;
  if (!index) co_return;
  app.update_weak(widget, [&](Capsule& capsule, kit::Context<Capsule>&) {
    app.update(capsule.call, [&](call::Call& call, kit::Context<call::Call>& ccx) {
      call::run_widget_menu_item(call, *index, ccx);
    });
  });
}

}  // namespace orvix_desktop::widget
