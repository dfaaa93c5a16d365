// The room-settings dialog's element tree and its pointer handling.
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/field_frame.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/rooms/icon_crop.h"
#include "apps/desktop/src/windows/rooms/room_icon_tasks.h"
#include "apps/desktop/src/windows/rooms/room_settings.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::rooms {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using View = RoomSettings;
using Cx = kit::Context<RoomSettings>;

// The ring that shows what the crop keeps, centred in the crop box.
constexpr float kCropSquareInset = (rooms::kCropBoxSide - rooms::kCropSquareSide) / 2;
// The zoom slider: its height, the track along its middle and the round thumb.
constexpr float kSliderHeight = 24;
// Both parts are centred in the 24-high slider: the track starts (24 - 4) / 2 = 10 from the top,
// the thumb (24 - 14) / 2 = 5.
constexpr float kSliderTrack = 4;
constexpr float kSliderThumb = 14;
constexpr float kIconPreview = 88;  // the room's icon or its face
// The room name's field, and the gap between it and its label.
constexpr float kNameFieldHeight = 42;
constexpr float kNameTextSize = 15;
constexpr float kNameLabelGap = 7;

// Runs `fn` on the view at once if it still exists and does nothing otherwise. Handlers hold only
// the weak handle, so an element that outlives the dialog does not keep it alive. Callers may read
// results that `fn` wrote to their locals as soon as this returns.
template <class F>
void on_view(const kit::WeakEntity<View>& weak, kit::App& app, F&& fn) {
  app.update_weak(weak, std::forward<F>(fn));
}

kit::Element settings_label(std::string text) {
  return kit::div()
      .text_size(sizes::kTextBase)
      .text_color(palette::kTextMuted)
      .child(kit::text(std::move(text)));
}

kit::Element settings_hint(std::string text) {
  return kit::div()
      .text_size(sizes::kTextXs)
      .text_color(palette::kTextFaint)
      .child(kit::text(std::move(text)));
}

// Dimmed buttons keep their listener; the handler decides whether the click does anything.
kit::Element settings_button(const char* id, std::string label, ui::ButtonStyle style,
                             bool enabled) {
  // Both branches return an element that callers chain on_click onto, so `enabled` changes only
  // the look. A click on a dimmed Save with a blank name, for example, still reaches
  // save_room_settings, which returns at its empty-name check. A new button needs such a check in
  // its own handler.
  if (enabled) return ui::button(id, std::move(label), std::nullopt, style, false);
  kit::Element button = ui::button_element(id, std::move(label), std::nullopt, style, false);
  button.opacity(0.4f);
  return button;
}

// Darkens everything outside the round crop: the box, then a 96-sided circle, filled even-odd.
kit::Element crop_mask() {
  return kit::canvas([](QPainter& painter, const kit::Rect& box) {
           QPainterPath path;
           // A point outside the circle lies in one shape, the box, and one is odd, so it is
           // painted. A point inside lies in both, and two is even, so the image shows through
           // there.
           path.setFillRule(Qt::OddEvenFill);
           path.addRect(box.origin.x, box.origin.y, box.size.width, box.size.height);
           QPolygonF circle;
           // The canvas fills the crop box, so half the box's side is its middle. Adding
           // `box.origin` moves the shape to where the box is painted.
           const float centre = rooms::kCropBoxSide / 2;
           for (int i = 0; i < 96; ++i) {
             // Steps of 360 / 96 = 3.75 degrees. Point 0 lies to the right of the centre; point 24
             // is at 90 degrees, straight below it, as y grows downwards.
             const double angle = 2 * std::numbers::pi * i / 96;
             circle << QPointF(box.origin.x + centre + 92 * std::cos(angle),
                               box.origin.y + centre + 92 * std::sin(angle));
           }
           path.addPolygon(circle);
           // The loop stops at point 95, so this joins it back to point 0.
           path.closeSubpath();
           painter.fillPath(path, QColor::fromRgba(palette::kScrim.to_argb32()));
         })
      .absolute()
      .top(0)
      .left(0)
      .size_full();
}

// Stacks three layers in painting order: the image, the mask that darkens its outer part, and the
// ring on top. The image may be larger than the box, and overflow_hidden cuts off the rest.
// Presses and the wheel are taken here, while the moves of a drag arrive through
// track_room_settings_pointer.
kit::Element crop_box(const View& view, kit::WeakEntity<View> weak) {
  // Requires a chosen image; icon_block calls this only when `new_icon` is set.
  const rooms::IconImage& icon = *view.new_icon;
  // Takes the same size, zoom and offset that save_room_settings passes to render_icon_crop, so
  // the preview and the saved icon work from the same state.
  const kit::Rect placed =
      rooms::crop_image_rect(icon.width, icon.height, view.zoom, view.pan_offset);
  return kit::div()
      .id("icon-crop")
      .w(rooms::kCropBoxSide)
      .h(rooms::kCropBoxSide)
      .flex_none()
      .relative()
      .rounded(sizes::kRadiusXl)
      .overflow_hidden()
      .bg(palette::kField)
      .cursor(kit::Cursor::Move)
      .child(kit::img(icon.display)
                 .absolute()
                 .left(placed.origin.x)
                 .top(placed.origin.y)
                 .w(placed.size.width)
                 .h(placed.size.height))
      .child(crop_mask())
      .child(kit::div()
                 .absolute()
                 .left(kCropSquareInset)
                 .top(kCropSquareInset)
                 .size(rooms::kCropSquareSide)
                 .rounded_full()
                 .border(sizes::kHairline, palette::kKnobBorder))
      .on_mouse_down(kit::MouseButton::Left,
                     [weak](const kit::MouseDownEvent& e, kit::Window& window, kit::App& app) {
                       // Keeps the press from also reaching the elements around the crop.
                       window.stop_propagation();
                       on_view(weak, app, [&](View& v, Cx&) {
                         if (v.saving) return;
                         // Remembers where the pointer and the image were at the press; each move
                         // is measured from these two. Nothing drawn depends on them, so no notify
                         // is needed.
                         v.dragging = true;
                         v.drag_start = e.position;
                         v.drag_start_offset = v.pan_offset;
                       });
                     })
      .on_scroll_wheel([weak](const kit::ScrollWheelEvent& e, kit::Window& window, kit::App& app) {
        window.stop_propagation();
        on_view(weak, app, [&](View& v, Cx& cx) {
          if (v.saving) return;
          // Goes through set_icon_zoom so that the offset is clamped again for the new zoom.
          set_icon_zoom(v, rooms::zoom_from_wheel(v.zoom, e.delta.y), cx);
        });
      });
}

// Draws the track and thumb, and has an invisible child that fills the slider and records its
// bounds after each layout. The bounds sit behind a shared pointer, so the layout can write them
// without updating the view, and later presses and moves read the latest ones to turn a pointer x
// into a zoom.
kit::Element zoom_slider(const View& view, kit::WeakEntity<View> weak) {
  const float fraction = rooms::zoom_slider_fraction(view.zoom);
  // The thumb is placed by a spacer as wide as the fraction, then pulled left by half its own
  // width so that its centre marks the value. On a slider 200 wide at fraction 0.5, the spacer is
  // 100 and the thumb covers 93 to 107. At fraction 0 it sticks out 7 to the left.
  return kit::div()
      .id("icon-zoom")
      .flex_1()
      .h(kSliderHeight)
      .relative()
      .cursor_pointer()
      .child(kit::div().absolute().top(0).left(0).size_full().after_layout(
          [bounds = view.slider_bounds](const kit::ElementLayout& layout, kit::Window&, kit::App&) {
            *bounds = layout.bounds;
          }))
      .child(kit::div()
                 .absolute()
                 .top((kSliderHeight - kSliderTrack) / 2)
                 .left(0)
                 .w_full()
                 .h(kSliderTrack)
                 .rounded_full()
                 .bg(palette::kLine))
      .child(kit::div()
                 .absolute()
                 .top((kSliderHeight - kSliderThumb) / 2)
                 .left(0)
                 .w_full()
                 .flex()
                 .flex_row()
                 .child(kit::div().flex_none().w(kit::Length::percent(fraction * 100)))
                 .child(kit::div()
                            .flex_none()
                            .ml(-kSliderThumb / 2)
                            .size(kSliderThumb)
                            .rounded_full()
                            .bg(palette::kBlue)))
      .on_mouse_down(kit::MouseButton::Left, [weak](const kit::MouseDownEvent& e,
                                                    kit::Window& window, kit::App& app) {
        window.stop_propagation();
        on_view(weak, app, [&](View& v, Cx& cx) {
          if (v.saving) return;
          v.zoom_dragging = true;
          // A press sets the zoom at the pressed point straight away, so a click without a drag
          // works too.
          set_icon_zoom(v, rooms::zoom_from_slider(e.position.x, *v.slider_bounds), cx);
        });
      });
}

// Shows the first that exists of the newly chosen image in its crop, the room's present icon, and
// an avatar made from `name`. As `name` is the text being typed, the avatar follows the field.
kit::Element icon_block(const View& view, const std::string& name, bool enabled,
                        kit::WeakEntity<View> weak) {
  kit::Element block = kit::div();
  block.flex().flex_col().items_center().gap(sizes::kSpaceSm);
  if (view.new_icon) {
    block.child(crop_box(view, weak));
  } else if (view.existing_icon_image) {
    block.child(kit::div()
                    .size(kIconPreview)
                    .flex_none()
                    .rounded_full()
                    .overflow_hidden()
                    .child(kit::img(*view.existing_icon_image).size_full()));
  } else {
    block.child(ui::avatar(name, kIconPreview));
  }
  // Only a new image can be moved and zoomed; the present icon is shown as a finished picture.
  if (view.new_icon) {
    block.child(settings_hint("Drag to position"));
    block.child(kit::div()
                    .w_full()
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(sizes::kSpaceLg)
                    .child(settings_label("Zoom"))
                    .child(zoom_slider(view, weak))
                    .child(settings_label(fmt::format("{}%", rooms::zoom_percent(view.zoom)))));
  }
  // Tests the stored icon rather than its decoded picture, so an icon without a picture shows the
  // avatar but can still be changed or removed.
  const bool has_icon = view.new_icon || view.existing_icon;
  std::string choose_label = view.opening ? "Opening\u2026"
                             : has_icon   ? "Change image"
                                          : "Choose image";
  kit::Element buttons = kit::div();
  buttons.flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceXl)
      .child(settings_button("choose-icon", std::move(choose_label), ui::ButtonStyle::Secondary,
                             enabled)
                 .on_click([weak](const kit::ClickEvent&, kit::Window&, kit::App& app) {
                   bool start = false;
                   // The check runs inside the update, but the picker is started after it has
                   // ended. The load's callbacks update the same view, and this way they do not
                   // run inside this update even if the picker answers at once.
                   on_view(weak, app, [&](View& v, Cx&) { start = !v.saving && !v.opening; });
                   if (start) rooms::choose_room_icon(app, icon_load_into(weak));
                 }));
  if (has_icon) {
    buttons.child(settings_button("remove-icon", "Remove", ui::ButtonStyle::Secondary, enabled)
                      .on_click(ui::update_on_click(weak, [](View& v, Cx& cx) {
                        // A load in progress would put an image back after the removal, so the
                        // click is ignored until it has ended.
                        if (v.saving || v.opening) return;
                        // Clears both the chosen image and the present icon, so removing a new
                        // choice does not bring the old icon back. With both gone and
                        // `icon_changed` set, the next save sends a removal; until then the
                        // service's copy is untouched.
                        replace_icon_image(v, std::nullopt);
                        v.existing_icon_image.reset();
                        v.existing_icon.reset();
                        v.icon_changed = true;
                        v.notice.clear();
                        cx.notify();
                      })));
  }
  block.child(std::move(buttons));
  if (!view.new_icon) block.child(settings_hint("PNG, JPG or WebP \u00B7 up to 10 MB"));
  return block;
}

}  // namespace

kit::Element RoomSettings::render(kit::Window& window, kit::Context<RoomSettings>& cx) {
  kit::App& app = cx.app();
  const auto weak = cx.weak_entity();
  const std::string name = app.read(name_input).text();
  // Dims Save and the icon buttons. Cancel looks at `saving` alone, so the user can leave while an
  // image is still loading.
  const bool enabled = !saving && !opening;

  kit::Element root = kit::div();
  root.w_full()
      .relative()
      .flex()
      .flex_col()
      .gap(sizes::kSpaceLg)
      .child(
          kit::div().text_size(sizes::kText2xl).font_weight(700).child(kit::text("Room settings")));

  kit::Element field = ui::field_frame(kNameFieldHeight, sizes::kSpaceLg, sizes::kRadiusXl);
  field.id("room-name-field")
      .text_size(kNameTextSize)
      .child(text_input::text_input_element(name_input, window, app))
      .on_mouse_down(kit::MouseButton::Left,
                     [input = name_input](const kit::MouseDownEvent&, kit::Window& w, kit::App& a) {
                       // Lets a press anywhere in the frame, including the padding around the
                       // text, focus the input.
                       a.read(input).focus_text_input(w);
                     });
  // Matches the input itself, which save_room_settings disables until the result arrives.
  if (saving) field.opacity(0.6f);
  root.child(kit::div()
                 .flex()
                 .flex_col()
                 .gap(kNameLabelGap)
                 .child(settings_label("Room name"))
                 .child(std::move(field)));

  if (is_owner && !new_icon) root.child(settings_label("Room icon"));
  // The icon controls exist only for the owner, in line with save_room_settings, which ignores the
  // icon for anyone else.
  if (is_owner) root.child(icon_block(*this, name, enabled, weak));
  if (!is_owner) {
    root.child(kit::div()
                   .flex()
                   .flex_col()
                   .child(settings_hint("This name is only for you on this computer."))
                   .child(settings_hint("Only the owner can change the room\u2019s icon.")));
  }
  if (!notice.empty()) {
    root.child(
        kit::div().text_size(sizes::kTextXs).text_color(palette::kRed).child(kit::text(notice)));
  }
  // The same trimming as the save applies, so Save is dimmed for a name that the save would turn
  // down as empty.
  const bool name_ok = !orvix_core::text::trim_white_space(name).empty();
  // The footer's rule is a divider of its own: a top border alone left a faint line along
  // the footer's bottom edge in the painted panel.
  root.child(kit::div().h(sizes::kHairline).w_full().flex_none().bg(palette::kLine));
  // The negative top margin cancels the root's gap between the divider and the footer, leaving the
  // padding alone to set that space.
  root.child(
      kit::div()
          .mt(-sizes::kSpaceLg)
          .pt(sizes::kSpace2xl)
          .flex()
          .flex_row()
          .justify_end()
          .gap(sizes::kSpaceSm)
          .child(
              settings_button("cancel-room-settings", "Cancel", ui::ButtonStyle::Secondary, !saving)
                  .on_click(ui::update_on_click(weak,
                                                [](View& v, Cx& cx) {
                                                  // During a save the click does nothing, just like
                                                  // the text field's Cancel event.
                                                  if (!v.saving) cx.emit(CloseRequested{});
                                                })))
          .child(settings_button("save-room-settings", saving ? "Saving\u2026" : "Save changes",
                                 ui::ButtonStyle::Primary, enabled && name_ok)
                     .on_click(ui::update_on_click(
                         weak, [](View& v, Cx& cx) { save_room_settings(v, cx); }))));
  return root;
}

kit::Element&& track_room_settings_pointer(kit::Element&& cover,
                                           kit::WeakEntity<RoomSettings> view) {
  // Used for releases both over the cover and outside it, and clears both flags, whichever drag
  // was going on.
  auto released = [view](const kit::MouseUpEvent&, kit::Window&, kit::App& app) {
    on_view(view, app, [](View& v, Cx&) {
      v.dragging = false;
      v.zoom_dragging = false;
    });
  };
  return std::move(cover)
      .on_mouse_move([view](const kit::MouseMoveEvent& e, kit::Window&, kit::App& app) {
        on_view(view, app, [&](View& v, Cx& cx) {
          // A release the window was not told about leaves a flag set. The first move without the
          // left button ends the drag, so the image does not stick to the pointer.
          if (e.pressed_button != kit::MouseButton::Left) {
            v.dragging = false;
            v.zoom_dragging = false;
            return;
          }
          // Enter can start a save in the middle of a drag. Moves are then ignored, so the crop on
          // screen stays the one being sent.
          if (v.saving) return;
          if (v.zoom_dragging) {
            set_icon_zoom(v, rooms::zoom_from_slider(e.position.x, *v.slider_bounds), cx);
          } else if (v.dragging) {
            // Counted from the press, not from the previous move. With the press at (100, 100), a
            // starting offset of (10, 0) and the pointer now at (130, 90), the result is (10, 0) +
            // (30, -10) = (40, -10), then clamped. After the pointer overshoots the limit, the
            // image stays put until the pointer has come back to it.
            v.pan_offset = v.drag_start_offset + (e.position - v.drag_start);
            clamp_icon_offset(v);
            cx.notify();
          }
        });
      })
      .on_mouse_up(kit::MouseButton::Left, released)
      .on_mouse_up_out(kit::MouseButton::Left, released);
}

}  // namespace orvix_desktop::rooms
