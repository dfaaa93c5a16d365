// The field's elements: the root with its key context, actions and mouse listeners, and the line
// that shapes, paints and hit-tests the text; plus the handler the platform's text input talks to
// while the field has the focus.

#include <QPainter>
#include <algorithm>

#include "apps/desktop/src/services/key_bindings/actions.h"
#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/text_input/text_input.h"
#include "apps/desktop/src/ui/text_input/text_input_handler.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::text_input {
namespace {

constexpr float kCaretWidth = 1.5f;
constexpr float kCaretInset = 1;

// What the line's layout step leaves for its paint.
struct LinePaint {
  // Null until a layout has run with the field alive; paint_line draws nothing while it is.
  std::shared_ptr<const kit::ShapedLine> line;
  std::optional<kit::Rect> caret;      // relative to the line's origin
  std::optional<kit::Rect> selection;  // relative to the line's origin
  bool focused = false;
};

// Picks what to shape: the placeholder when nothing is displayed, else the display text. Run
// lengths count bytes of the string being shaped and add up to its size. With 10 bytes displayed
// and a mark over bytes 3 to 7, the runs are 3, 4 and 3 long, and only the middle one carries the
// flag.
kit::ShapedLine shape(const TextInput& t, const kit::TextStyle& style,
                      kit::TextSystem& text_system) {
  const std::string display = t.display_text();
  if (display.empty()) {
    std::vector<kit::TextRun> runs{{t.placeholder->size(), ui::palette::kTextFaint, false}};
    return kit::shape_line(text_system, *t.placeholder, style, runs);
  }
  std::vector<kit::TextRun> runs;
  if (t.marked_range) {
    // The mark is kept in offsets of the content, while the runs need offsets of the displayed
    // text, which can differ from it when the field is masked.
    const std::size_t start = t.display_offset(t.marked_range->start);
    const std::size_t end = t.display_offset(t.marked_range->end);
    for (kit::TextRun run :
         {kit::TextRun{start, style.color, false}, kit::TextRun{end - start, style.color, true},
          kit::TextRun{display.size() - end, style.color, false}}) {
      // A mark that touches the start or the end of the text leaves an empty run on that side.
      if (run.length > 0) runs.push_back(run);
    }
  } else {
    runs.push_back({display.size(), style.color, false});
  }
  return kit::shape_line(text_system, display, style, runs);
}

// Shapes the line for this frame, places the caret or selection, registers the text-input handler
// while focused, and keeps the line and bounds in the field for hit-testing until the next one.
void lay_out_line(const kit::WeakEntity<TextInput>& weak, LinePaint& paint,
                  const kit::ElementLayout& layout, kit::Window& window, kit::App& app) {
  auto field = weak.upgrade();
  if (!field) return;
  app.update(*field, [&](TextInput& t, kit::Context<TextInput>&) {
    auto line =
        std::make_shared<const kit::ShapedLine>(shape(t, layout.text, window.text_system()));
    const float height = layout.bounds.size.height;
    const kit::ByteRange s = t.selected_range;
    paint = LinePaint{line, std::nullopt, std::nullopt, window.is_focused(t.focus_handle)};
    if (s.empty()) {
      // For empty content the shaped line is the placeholder, so offsets of the content mean
      // nothing in it and the caret goes to the left edge.
      const float x =
          t.content->empty() ? 0 : line->x_for_index(t.display_offset(t.cursor_offset()));
      paint.caret =
          kit::Rect{{x, kCaretInset}, {kCaretWidth, std::max(0.f, height - 2 * kCaretInset)}};
    } else {
      const float x0 = line->x_for_index(t.display_offset(s.start));
      const float x1 = line->x_for_index(t.display_offset(s.end));
      paint.selection = kit::Rect{{x0, 0}, {x1 - x0, height}};
    }
    if (paint.focused) {
      // The handler gets this frame's bounds and answers with them for its whole life, so it has
      // to be registered again on each layout; an unfocused field registers none.
      window.handle_input(t.focus_handle,
                          std::make_unique<TextInputHandler>(weak, app, layout.bounds));
    }
    // The display text goes in beside the line it belongs to. For an empty field that text is
    // empty although the line holds the shaped placeholder.
    t.last_layout = LastLayout{line, t.display_text()};
    t.last_bounds = layout.bounds;
  });
}

void paint_line(const LinePaint& paint, QPainter& painter, const kit::Rect& bounds,
                float line_height) {
  if (!paint.line) return;
  auto fill = [&](const kit::Rect& r, const kit::Color& c) {
    painter.fillRect(QRectF(bounds.origin.x + r.origin.x, bounds.origin.y + r.origin.y,
                            r.size.width, r.size.height),
                     QColor::fromRgba(c.to_argb32()));
  };
  // Order matters: the selection is filled first so the glyphs stay readable on it, and the caret
  // last so it lies over them. Neither shows without the focus, though layout computes them
  // regardless.
  if (paint.focused && paint.selection) fill(*paint.selection, ui::palette::text_selection());
  paint.line->paint(painter, bounds.origin, line_height);
  if (paint.focused && paint.caret) fill(*paint.caret, ui::palette::kBlue);
}

// Adds to `root` a listener of A that runs `method` in an update of the field.
template <class A>
void listen(kit::Element& root, kit::WeakEntity<TextInput> weak,
            void (TextInput::*method)(kit::Context<TextInput>&)) {
  // Captures the field weakly, so the element tree does not keep it alive; a listener that fires
  // after the field has gone does nothing.
  root.on_action<A>([weak, method](const A&, kit::Window&, kit::App& app) {
    app.update_weak(weak, [&](TextInput& t, kit::Context<TextInput>& cx) { (t.*method)(cx); });
  });
}

// Adds to `root` a listener of A that tells the owner `event`.
template <class A>
void emit_on(kit::Element& root, kit::WeakEntity<TextInput> weak, TextInputEvent event) {
  root.on_action<A>([weak, event](const A&, kit::Window&, kit::App& app) {
    app.update_weak(weak, [&](TextInput&, kit::Context<TextInput>& cx) { cx.emit(event); });
  });
}

}  // namespace

kit::Element TextInput::render(kit::Window& w, kit::Context<TextInput>& cx) {
  window = w.id();
  const auto weak = cx.weak_entity();
  // Shared by the two closures below, which outlive this call: the layout step writes it and the
  // paint step reads it. Each render makes a new one.
  auto paint = std::make_shared<LinePaint>();

  kit::Element line = kit::canvas([paint](QPainter& painter, const kit::Rect& bounds) {
                        paint_line(*paint, painter, bounds, bounds.size.height);
                      })
                          .w_full()
                          .after_layout([weak, paint](const kit::ElementLayout& layout,
                                                      kit::Window& window, kit::App& app) {
                            lay_out_line(weak, *paint, layout, window, app);
                          });

  kit::Element root = kit::div()
                          .flex()
                          .flex_1()
                          .items_center()
                          .overflow_hidden()
                          .key_context(key_bindings::kTextInputContext)
                          .track_focus(focus_handle)
                          .cursor(kit::Cursor::IBeam);
  namespace ti = ::orvix_desktop::key_bindings::text_input;
  listen<ti::Backspace>(root, weak, &TextInput::backspace);
  listen<ti::Delete>(root, weak, &TextInput::delete_forward);
  listen<ti::Left>(root, weak, &TextInput::left);
  listen<ti::Right>(root, weak, &TextInput::right);
  listen<ti::SelectLeft>(root, weak, &TextInput::select_left);
  listen<ti::SelectRight>(root, weak, &TextInput::select_right);
  listen<ti::SelectAll>(root, weak, &TextInput::select_all);
  listen<ti::Home>(root, weak, &TextInput::home);
  listen<ti::End>(root, weak, &TextInput::end);
  listen<ti::Paste>(root, weak, &TextInput::paste);
  listen<ti::Cut>(root, weak, &TextInput::cut);
  listen<ti::Copy>(root, weak, &TextInput::copy);
  emit_on<ti::Submit>(root, weak, TextInputEvent::Submit);
  emit_on<ti::Cancel>(root, weak, TextInputEvent::Cancel);

  // Serves releases both inside and outside the field. Without the outside one, a drag let go
  // elsewhere would leave is_selecting set, and later moves over the field would go on selecting.
  auto stop_selecting = [weak](const kit::MouseUpEvent&, kit::Window&, kit::App& app) {
    app.update_weak(weak, [](TextInput& t, kit::Context<TextInput>&) { t.is_selecting = false; });
  };
  return std::move(root)
      .on_mouse_down(kit::MouseButton::Left,
                     [weak](const kit::MouseDownEvent& e, kit::Window&, kit::App& app) {
                       app.update_weak(weak, [&](TextInput& t, kit::Context<TextInput>& cx) {
                         t.is_selecting = true;
                         // A double click selects everything: the cursor goes to 0 and the
                         // selection is stretched from there to the end. The return keeps the
                         // press position from undoing that.
                         if (e.click_count >= 2) {
                           t.move_to(0, cx);
                           t.select_to(t.content->size(), cx);
                           return;
                         }
                         const std::size_t i = t.index_for_mouse_position(e.position);
                         // Shift keeps the selection's fixed end and moves the other to the press;
                         // a plain press sets the cursor, from which a following drag selects.
                         if (e.modifiers.shift) {
                           t.select_to(i, cx);
                         } else {
                           t.move_to(i, cx);
                         }
                       });
                     })
      .on_mouse_up(kit::MouseButton::Left, stop_selecting)
      .on_mouse_up_out(kit::MouseButton::Left, stop_selecting)
      .on_mouse_move([weak](const kit::MouseMoveEvent& e, kit::Window&, kit::App& app) {
        app.update_weak(weak, [&](TextInput& t, kit::Context<TextInput>& cx) {
          // Moves also come with no button held, so the flag decides whether they select.
          if (t.is_selecting) t.select_to(t.index_for_mouse_position(e.position), cx);
        });
      })
      .child(std::move(line));
}

kit::Element text_input_element(const kit::Entity<TextInput>& field, kit::Window& window,
                                kit::App& app) {
  return app.update(
      field, [&](TextInput& t, kit::Context<TextInput>& cx) { return t.render(window, cx); });
}

}  // namespace orvix_desktop::text_input
