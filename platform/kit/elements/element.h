// The element tree a view renders: boxes (div), text, SVG icons, images and canvases, built with
// a fluent API and laid out, painted and hit-tested by the window once per frame.
//
// Usage:
//   div().flex().items_center().gap(6).h(28).px(12).rounded(8).bg(rgb(0x4F8CFF))
//       .child(svg("icons/mic.svg").size(13).text_color(white()))
//       .child("Join")
//
// Builder methods work on temporaries and on named elements (they return an rvalue reference to
// the same element; move it on when passing it to child()). Elements are rebuilt on every render
// and owned by their parent; the window owns the root until the next render.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/elements/element_id.h"
#include "platform/kit/elements/interactivity.h"
#include "platform/kit/elements/list_state.h"
#include "platform/kit/elements/live_content.h"
#include "platform/kit/style/style.h"

class QPainter;

namespace kit {

// What layout and paint leave on an element.
struct ElementLayout {
  Rect bounds;                  // window coordinates
  Rect content;                 // bounds less padding and border
  bool hovered = false;         // on the hovered path in the current frame
  TextStyle text;               // the resolved text style (text elements and inherited)
  std::uint64_t global_id = 0;  // id path of the nearest element with an id; 0 without one
  std::uint64_t generation = 0;
  // Scroll containers: how far the content is moved up, and how far it could be (content height
  // less the height inside the borders; 0 when everything fits).
  float scroll_y = 0;
  float scroll_max_y = 0;
  // False when the element was laid out as a box alone: it lies wholly below what the window can
  // show and nothing inside it can reach up into view, so its descendants were not placed (and are
  // neither painted nor on the frame).
  bool children_placed = true;
  std::vector<std::pair<std::array<float, 6>, Size>> cache;  // measurements of this layout run
};

struct ListSource;

class Element {
 public:
  enum class Kind { Div, Text, Svg, Image, Canvas, List };
  using PaintFn = std::function<void(QPainter&, const Rect&)>;

  explicit Element(Kind kind) : kind_(kind) {}
  Element(const char* text);  // NOLINT: a text child written as a literal
  Element(std::string text);  // NOLINT
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept = default;

  // ---- identity
  Element&& id(ElementId id);
  Element&& group(std::string name);  // names the element a hover group

  // ---- layout
  Element&& flex();
  Element&& flex_row();
  Element&& flex_col();
  // Items move to a new line when the line is full; gap_x and gap_y separate items and lines.
  Element&& flex_wrap();
  Element&& flex_grow(float g = 1);
  Element&& flex_shrink(float s = 1);
  Element&& flex_shrink_0();
  Element&& flex_basis(Length l);
  Element&& flex_1();     // grow 1, shrink 1, basis 0 %
  Element&& flex_none();  // no grow, no shrink, automatic basis
  Element&& gap(float g);
  Element&& gap_x(float g);
  Element&& gap_y(float g);
  Element&& p(float v);
  Element&& px(float v);
  Element&& py(float v);
  Element&& pt(float v);
  Element&& pr(float v);
  Element&& pb(float v);
  Element&& pl(float v);
  Element&& m(float v);
  Element&& mx(float v);
  Element&& my(float v);
  Element&& mt(float v);
  Element&& mr(float v);
  Element&& mb(float v);
  Element&& ml(float v);
  Element&& w(Length l);
  Element&& h(Length l);
  Element&& w(float v) { return w(Length::px(v)); }
  Element&& h(float v) { return h(Length::px(v)); }
  Element&& size(float v);
  Element&& size_full();
  Element&& w_full();
  Element&& h_full();
  Element&& min_w(Length l);
  Element&& min_h(Length l);
  Element&& max_w(Length l);
  Element&& max_h(Length l);
  Element&& min_w(float v) { return min_w(Length::px(v)); }
  Element&& max_w(float v) { return max_w(Length::px(v)); }
  Element&& min_h(float v) { return min_h(Length::px(v)); }
  Element&& max_h(float v) { return max_h(Length::px(v)); }
  Element&& items_start();
  Element&& items_center();
  Element&& items_end();
  Element&& self_align(Align a);
  Element&& justify_start();
  Element&& justify_center();
  Element&& justify_end();
  Element&& justify_between();
  Element&& justify_around();
  Element&& absolute();
  Element&& relative();
  Element&& inset(float v);
  Element&& top(float v);
  Element&& right(float v);
  Element&& bottom(float v);
  Element&& left(float v);
  Element&& overflow_hidden();
  // Vertical overflow scrolls (and horizontal overflow is hidden). Needs an id: the window keeps
  // the scroll position under it across renders.
  Element&& overflow_y_scroll();
  Element&& z_index(int z);

  // ---- look
  Element&& bg(Color c);
  Element&& bg_gradient(LinearGradient g);
  Element&& rounded(float r);
  Element&& rounded_full();  // pill corners
  Element&& corners(Corners c);
  Element&& border(float width, Color c);
  Element&& border_widths(Edges<float> widths, Color c);
  Element&& border_dashed();  // the border is drawn in dashes
  Element&& opacity(float o);
  Element&& shadow(Shadow s);
  Element&& shadows(std::vector<Shadow> list);  // replaces the shadows set so far
  Element&& cursor(Cursor c);
  Element&& cursor_pointer() { return cursor(Cursor::PointingHand); }
  Element&& hover(StyleRefinement r);
  Element&& group_hover(std::string group, StyleRefinement r);

  // ---- text (inherited by descendants)
  Element&& font_family(std::string family);
  Element&& text_size(float px);
  Element&& font_weight(int weight);
  Element&& italic();
  Element&& text_color(Color c);
  Element&& line_height(float px);
  Element&& whitespace_nowrap();
  Element&& text_ellipsis();
  Element&& truncate();  // overflow hidden, no wrap, ellipsis
  Element&& text_center();
  Element&& text_right();
  Element&& underline();

  // ---- children
  Element&& child(Element e);
  Element&& children(std::vector<Element> es);

  // ---- input (interactivity.h)
  Element&& on_mouse_down(MouseButton b, MouseListener<MouseDownEvent> fn);
  Element&& capture_mouse_down(MouseButton b, MouseListener<MouseDownEvent> fn);
  Element&& on_mouse_up(MouseButton b, MouseListener<MouseUpEvent> fn);
  Element&& on_mouse_up_out(MouseButton b, MouseListener<MouseUpEvent> fn);
  Element&& on_mouse_move(MouseListener<MouseMoveEvent> fn);
  Element&& on_scroll_wheel(MouseListener<ScrollWheelEvent> fn);
  Element&& on_pinch(MouseListener<PinchEvent> fn);
  Element&& on_click(MouseListener<ClickEvent> fn);  // needs an id
  Element&& on_hover(std::function<void(bool, Window&, App&)> fn);
  Element&& tooltip(std::function<AnyView(Window&, App&)> builder);
  Element&& after_layout(std::function<void(const ElementLayout&, Window&, App&)> fn);
  Element&& track_focus(const FocusHandle& handle);
  Element&& key_context(std::string context);
  template <class A>
  Element&& on_action(std::function<void(const A&, Window&, App&)> fn) {
    return add_action(typeid(A), DispatchPhase::Bubble, wrap_action(std::move(fn)));
  }
  template <class A>
  Element&& capture_action(std::function<void(const A&, Window&, App&)> fn) {
    return add_action(typeid(A), DispatchPhase::Capture, wrap_action(std::move(fn)));
  }

  // ---- read access (layout, paint, tests)
  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const Style& style() const { return style_; }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::string& asset_path() const { return text_; }
  // Svg elements: drawn in the text colour (icons) or in the asset's own colours (pictures).
  [[nodiscard]] bool tinted() const { return tinted_; }
  [[nodiscard]] const QImage& image() const { return extras().image; }
  [[nodiscard]] const PaintFn& paint_fn() const { return extras().paint; }
  // A canvas's content key (see canvas()); none: it is repainted with every frame.
  [[nodiscard]] const std::optional<std::uint64_t>& paint_key() const { return extras().paint_key; }
  // A live canvas's content (see live_canvas()); null for every other element.
  [[nodiscard]] LiveContent* live_content() const { return extras().live.get(); }
  [[nodiscard]] const ListSource* list_source() const { return extras().list.get(); }
  [[nodiscard]] const std::optional<ElementId>& element_id() const { return id_; }
  [[nodiscard]] const std::optional<std::string>& group_name() const { return extras().group; }
  [[nodiscard]] const std::optional<StyleRefinement>& hover_style() const { return extras().hover; }
  [[nodiscard]] const std::vector<std::pair<std::string, StyleRefinement>>& group_hovers() const {
    return extras().group_hovers;
  }
  [[nodiscard]] std::vector<Element>& child_elements() { return children_; }
  [[nodiscard]] const std::vector<Element>& child_elements() const { return children_; }
  [[nodiscard]] const Interactivity* interactivity() const { return interactivity_.get(); }
  [[nodiscard]] bool interactive() const {
    return interactivity_ || (extras_ && extras_->hover) || style_.cursor || id_ ||
           kind_ == Kind::List;
  }
  // First element with this id in the tree, depth first; null when none.
  [[nodiscard]] const Element* find(const ElementId& id) const;
  [[nodiscard]] const Rect& bounds() const { return layout.bounds; }

  ElementLayout layout;

 private:
  friend Element svg(std::string);
  friend Element picture(std::string);
  friend Element img(QImage);
  friend Element canvas(PaintFn);
  friend Element canvas(PaintFn, std::uint64_t);
  friend Element live_canvas(std::shared_ptr<LiveContent>);
  friend Element list(ListState, std::function<Element(std::size_t)>);
  template <class A>
  static std::function<void(const ActionBase&, Window&, App&)> wrap_action(
      std::function<void(const A&, Window&, App&)> fn) {
    return [fn = std::move(fn)](const ActionBase& a, Window& w, App& app) {
      fn(static_cast<const A&>(a), w, app);
    };
  }
  Element&& add_action(std::type_index type, DispatchPhase phase,
                       std::function<void(const ActionBase&, Window&, App&)> fn);
  Interactivity& interactivity_mut();
  Element&& self() { return std::move(*this); }

  // What few elements have, kept apart so that the many that do not stay small (a frame walks
  // every element several times; the smaller they are, the more of the tree stays in cache).
  struct Extras {
    QImage image;
    PaintFn paint;
    std::optional<std::uint64_t> paint_key;
    std::shared_ptr<LiveContent> live;
    std::shared_ptr<const ListSource> list;
    std::optional<std::string> group;
    std::optional<StyleRefinement> hover;
    std::vector<std::pair<std::string, StyleRefinement>> group_hovers;
  };
  // The element's extras, or empty ones when it has none.
  [[nodiscard]] const Extras& extras() const;
  Extras& extras_mut();

  Kind kind_;
  Style style_;
  std::string text_;  // the text of a Text element, the asset path of an Svg one
  bool tinted_ = true;
  std::optional<ElementId> id_;
  std::unique_ptr<Extras> extras_;
  std::vector<Element> children_;
  std::unique_ptr<Interactivity> interactivity_;
};

[[nodiscard]] Element div();
[[nodiscard]] Element text(std::string s);
// A tinted SVG icon from the asset source; its strokes and fills take the text colour.
[[nodiscard]] Element svg(std::string asset_path);
// An SVG picture from the asset source, drawn in its own colours.
[[nodiscard]] Element picture(std::string asset_path);
[[nodiscard]] Element img(QImage image);
// A surface painted by `paint` in its content box; without a height of its own it is one line
// of its text style high (a text field's line).
[[nodiscard]] Element canvas(Element::PaintFn paint);
// A canvas whose pixels depend only on its box and on `content` (the id of the picture it
// paints, say) and that paints inside its box only: repainted when either changes, not with
// every frame, and not called when a repaint of other elements leaves its box alone.
[[nodiscard]] Element canvas(Element::PaintFn paint, std::uint64_t content);
// A canvas that paints `content` inside its box: repainted when its box or the id its content
// latches changes, including when only the content changed (App::live_content_changed), and
// then without its view rendering again. `content` is not null.
[[nodiscard]] Element live_canvas(std::shared_ptr<LiveContent> content);

// A list of `state.item_count()` items that renders item i with `render_item(i)` during layout,
// only those in view and within the state's overdraw (list_state.h). Give it a definite height.
struct ListSource {
  ListState state;
  std::function<Element(std::size_t)> render_item;
};
[[nodiscard]] Element list(ListState state, std::function<Element(std::size_t)> render_item);

}  // namespace kit
