/*
 * Implements the builder that describes a UI tree: factory functions make an element of one kind,
 * and chained setters fill in its style, children and listeners. Nothing is laid out, painted or
 * dispatched here; callbacks are stored for later use. Style and children sit directly in the
 * element, while other data goes into two side blocks, Extras and Interactivity, which are
 * allocated when a setter first needs them. An element may carry an id, by which a tree can be
 * searched and which can be reduced to a hash.
 */
#include "platform/kit/elements/element.h"

#include <functional>

namespace kit {

// Starts from the name's hash and mixes in the index, if there is one. For one name, two different
// indexes give different values before the zero case below. Different names can still collide, so
// equal hashes need operator== to confirm a match. std::hash varies between library
// implementations, so the result is not fit for storing.
std::uint64_t ElementId::hash() const {
  std::uint64_t h = std::hash<std::string>{}(name);
  // Index 0 is mixed in like any other number, while an absent index skips this step: "row" and
  // "row" with index 0 are separate ids. The unsigned sum may wrap, which is well defined.
  if (index) h ^= (*index + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  // A computed 0 becomes 1, so 0 is a value that no id ever hashes to.
  return h == 0 ? 1 : h;
}

// The pointer must not be null, because a std::string is built from it.
Element::Element(const char* text) : Element(std::string(text)) {}
Element::Element(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}

Element div() { return Element(Element::Kind::Div); }
Element text(std::string s) { return Element(std::move(s)); }
Element svg(std::string asset_path) {
  Element e(Element::Kind::Svg);
  // The asset path shares text_ with the characters of text elements, so kind_ decides how text_
  // is to be read.
  e.text_ = std::move(asset_path);
  return e;
}
// Has the same kind as svg(); the cleared tinted_ flag is what tells the two apart.
Element picture(std::string asset_path) {
  Element e = svg(std::move(asset_path));
  e.tinted_ = false;
  return e;
}
// The state and the row builder are moved into one shared, immutable ListSource. render_item is
// not called here, so whatever it captures by reference must outlive the source.
Element list(ListState state, std::function<Element(std::size_t)> render_item) {
  Element e(Element::Kind::List);
  e.extras_mut().list =
      std::make_shared<const ListSource>(ListSource{std::move(state), std::move(render_item)});
  return e;
}
Element img(QImage image) {
  Element e(Element::Kind::Image);
  e.extras_mut().image = std::move(image);
  return e;
}
Element canvas(Element::PaintFn paint) {
  Element e(Element::Kind::Canvas);
  e.extras_mut().paint = std::move(paint);
  return e;
}
// Stores a caller-supplied number beside the closure. Closures cannot be compared with each other,
// so the number has to change whenever the caller wants the content to count as different.
Element canvas(Element::PaintFn paint, std::uint64_t content) {
  Element e = canvas(std::move(paint));
  e.extras_mut().paint_key = content;
  return e;
}

// The closure holds a bare pointer, and the shared_ptr kept in the same Extras is what keeps the
// content alive. A copy of the closure must therefore not run after the last owner has gone. The
// content must not be null when the canvas is painted.
Element live_canvas(std::shared_ptr<LiveContent> content) {
  // Taken before content is moved into the extras, since the moved-from pointer is empty.
  LiveContent* painted = content.get();
  Element e = canvas([painted](QPainter& painter, const Rect& bounds) { painted->paint(painter, bounds); });
  e.extras_mut().live = std::move(content);
  return e;
}

// Reading never allocates: an element without extras returns one shared, constant, default-made
// block. Code that wants to change something must go through extras_mut(), or it would have
// nothing of its own to write to.
const Element::Extras& Element::extras() const {
  static const Extras kNone;
  return extras_ ? *extras_ : kNone;
}

// Allocates the block on the first write and returns the same one afterwards, so setters such as
// group(), hover() and the canvas factories can be combined in any order without losing each
// other's data.
Element::Extras& Element::extras_mut() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

// Works like extras_mut() for listeners, focus, key context and actions. An element with none of
// these keeps a null pointer.
Interactivity& Element::interactivity_mut() {
  if (!interactivity_) interactivity_ = std::make_unique<Interactivity>();
  return *interactivity_;
}

// Strips the parentheses around a setter's signature. They are needed because the commas between
// parameters, as in border(float width, Color c), would otherwise split the macro argument.
#define KIT_UNPAREN(...) __VA_ARGS__
// Defines one setter. The body is variadic, so it may contain commas and several statements:
// KIT_SET((flex_grow(float g)), style_.grow = g) becomes a member that assigns style_.grow and
// returns self(), which lets calls be chained.
#define KIT_SET(sig, ...)              \
  Element&& Element::KIT_UNPAREN sig { \
    __VA_ARGS__;                       \
    return self();                     \
  }

// Order matters where setters share a field, as the later call wins: p(8) then px(12) leaves 8
// above and below and 12 at the sides, but px(12) then p(8) gives 8 all round. Likewise
// overflow_hidden() after overflow_y_scroll() turns scrolling off. Some calls add up instead:
// shadow(), group_hover(), child() and the mouse listeners append, whereas shadows(), hover(),
// tooltip() and key_context() replace what was there. on_mouse_up_out() is recorded in the capture
// phase with its flag set, on_mouse_up() in the bubble phase without it.
KIT_SET((id(ElementId id)), id_ = std::move(id))
KIT_SET((group(std::string name)), extras_mut().group = std::move(name))

KIT_SET((flex()), style_.layout = Layout::Flex)
KIT_SET((flex_row()), style_.layout = Layout::Flex; style_.direction = FlexDirection::Row)
KIT_SET((flex_col()), style_.layout = Layout::Flex; style_.direction = FlexDirection::Column)
KIT_SET((flex_wrap()), style_.wrap = true)
KIT_SET((flex_grow(float g)), style_.grow = g)
KIT_SET((flex_shrink(float s)), style_.shrink = s)
KIT_SET((flex_shrink_0()), style_.shrink = 0)
KIT_SET((flex_basis(Length l)), style_.basis = l)
KIT_SET((flex_1()), style_.grow = 1; style_.shrink = 1; style_.basis = percent(0))
KIT_SET((flex_none()), style_.grow = 0; style_.shrink = 0; style_.basis = Length::automatic())
KIT_SET((gap(float g)), style_.gap_x = g; style_.gap_y = g)
KIT_SET((gap_x(float g)), style_.gap_x = g)
KIT_SET((gap_y(float g)), style_.gap_y = g)
KIT_SET((p(float v)), style_.padding = {kit::px(v), kit::px(v), kit::px(v), kit::px(v)})
KIT_SET((px(float v)), style_.padding.left = style_.padding.right = kit::px(v))
KIT_SET((py(float v)), style_.padding.top = style_.padding.bottom = kit::px(v))
KIT_SET((pt(float v)), style_.padding.top = kit::px(v))
KIT_SET((pr(float v)), style_.padding.right = kit::px(v))
KIT_SET((pb(float v)), style_.padding.bottom = kit::px(v))
KIT_SET((pl(float v)), style_.padding.left = kit::px(v))
KIT_SET((m(float v)), style_.margin = {kit::px(v), kit::px(v), kit::px(v), kit::px(v)})
KIT_SET((mx(float v)), style_.margin.left = style_.margin.right = kit::px(v))
KIT_SET((my(float v)), style_.margin.top = style_.margin.bottom = kit::px(v))
KIT_SET((mt(float v)), style_.margin.top = kit::px(v))
KIT_SET((mr(float v)), style_.margin.right = kit::px(v))
KIT_SET((mb(float v)), style_.margin.bottom = kit::px(v))
KIT_SET((ml(float v)), style_.margin.left = kit::px(v))
KIT_SET((w(Length l)), style_.width = l)
KIT_SET((h(Length l)), style_.height = l)
KIT_SET((size(float v)), style_.width = style_.height = kit::px(v))
KIT_SET((size_full()), style_.width = style_.height = Length::full())
KIT_SET((w_full()), style_.width = Length::full())
KIT_SET((h_full()), style_.height = Length::full())
KIT_SET((min_w(Length l)), style_.min_width = l)
KIT_SET((min_h(Length l)), style_.min_height = l)
KIT_SET((max_w(Length l)), style_.max_width = l)
KIT_SET((max_h(Length l)), style_.max_height = l)
KIT_SET((items_start()), style_.align_items = Align::Start)
KIT_SET((items_center()), style_.align_items = Align::Center)
KIT_SET((items_end()), style_.align_items = Align::End)
KIT_SET((self_align(Align a)), style_.align_self = a)
KIT_SET((justify_start()), style_.justify = Justify::Start)
KIT_SET((justify_center()), style_.justify = Justify::Center)
KIT_SET((justify_end()), style_.justify = Justify::End)
KIT_SET((justify_between()), style_.justify = Justify::SpaceBetween)
KIT_SET((justify_around()), style_.justify = Justify::SpaceAround)
KIT_SET((absolute()), style_.position = Position::Absolute)
KIT_SET((relative()), style_.position = Position::Relative)
KIT_SET((inset(float v)), style_.inset = {kit::px(v), kit::px(v), kit::px(v), kit::px(v)})
KIT_SET((top(float v)), style_.inset.top = kit::px(v))
KIT_SET((right(float v)), style_.inset.right = kit::px(v))
KIT_SET((bottom(float v)), style_.inset.bottom = kit::px(v))
KIT_SET((left(float v)), style_.inset.left = kit::px(v))
KIT_SET((overflow_hidden()), style_.overflow_x = style_.overflow_y = Overflow::Hidden)
KIT_SET((overflow_y_scroll()), style_.overflow_y = Overflow::Scroll;
        if (style_.overflow_x == Overflow::Visible) style_.overflow_x = Overflow::Hidden)
KIT_SET((z_index(int z)), style_.z_index = z)

KIT_SET((bg(Color c)), style_.background = Background{c, std::nullopt})
KIT_SET((bg_gradient(LinearGradient g)), style_.background = Background{g.from, g})
KIT_SET((rounded(float r)), style_.radii = Corners::all(r))
KIT_SET((rounded_full()), style_.radii = Corners::all(9999))
KIT_SET((corners(Corners c)), style_.radii = c)
KIT_SET((border(float width, Color c)), style_.border_widths = {width, width, width, width};
        style_.border_color = c)
KIT_SET((border_widths(Edges<float> widths, Color c)), style_.border_widths = widths;
        style_.border_color = c)
KIT_SET((border_dashed()), style_.border_dashed = true)
KIT_SET((opacity(float o)), style_.opacity = o)
KIT_SET((shadow(Shadow s)), style_.shadows.push_back(s))
KIT_SET((shadows(std::vector<Shadow> list)), style_.shadows = std::move(list))
KIT_SET((cursor(Cursor c)), style_.cursor = c)
KIT_SET((hover(StyleRefinement r)), extras_mut().hover = r)
KIT_SET((group_hover(std::string group, StyleRefinement r)),
        extras_mut().group_hovers.emplace_back(std::move(group), r))

KIT_SET((font_family(std::string family)), style_.text.family = std::move(family))
KIT_SET((text_size(float px)), style_.text.size = px)
KIT_SET((font_weight(int weight)), style_.text.weight = weight)
KIT_SET((italic()), style_.text.italic = true)
KIT_SET((text_color(Color c)), style_.text.color = c)
KIT_SET((line_height(float px)), style_.text.line_height = kit::px(px))
KIT_SET((whitespace_nowrap()), style_.text.white_space = WhiteSpace::NoWrap)
KIT_SET((text_ellipsis()), style_.text.overflow = TextOverflow::Ellipsis)
KIT_SET((truncate()), style_.overflow_x = style_.overflow_y = Overflow::Hidden;
        style_.text.white_space = WhiteSpace::NoWrap; style_.text.overflow = TextOverflow::Ellipsis)
KIT_SET((text_center()), style_.text.align = TextAlign::Center)
KIT_SET((text_right()), style_.text.align = TextAlign::Right)
KIT_SET((underline()), style_.text.underline = true)

KIT_SET((child(Element e)), children_.push_back(std::move(e)))
KIT_SET((children(std::vector<Element> es)), for (auto& e : es) children_.push_back(std::move(e)))

KIT_SET((on_mouse_down(MouseButton b, MouseListener<MouseDownEvent> fn)),
        interactivity_mut().mouse_down.push_back({b, DispatchPhase::Bubble, std::move(fn)}))
KIT_SET((capture_mouse_down(MouseButton b, MouseListener<MouseDownEvent> fn)),
        interactivity_mut().mouse_down.push_back({b, DispatchPhase::Capture, std::move(fn)}))
KIT_SET((on_mouse_up(MouseButton b, MouseListener<MouseUpEvent> fn)),
        interactivity_mut().mouse_up.push_back({b, DispatchPhase::Bubble, false, std::move(fn)}))
KIT_SET((on_mouse_up_out(MouseButton b, MouseListener<MouseUpEvent> fn)),
        interactivity_mut().mouse_up.push_back({b, DispatchPhase::Capture, true, std::move(fn)}))
KIT_SET((on_mouse_move(MouseListener<MouseMoveEvent> fn)),
        interactivity_mut().mouse_move.push_back(std::move(fn)))
KIT_SET((on_scroll_wheel(MouseListener<ScrollWheelEvent> fn)),
        interactivity_mut().scroll_wheel.push_back(std::move(fn)))
KIT_SET((on_pinch(MouseListener<PinchEvent> fn)),
        interactivity_mut().pinch.push_back(std::move(fn)))
KIT_SET((on_click(MouseListener<ClickEvent> fn)),
        interactivity_mut().click.push_back(std::move(fn)))
KIT_SET((on_hover(std::function<void(bool, Window&, App&)> fn)),
        interactivity_mut().hover.push_back(std::move(fn)))
KIT_SET((tooltip(std::function<AnyView(Window&, App&)> builder)),
        interactivity_mut().tooltip = std::move(builder))
KIT_SET((after_layout(std::function<void(const ElementLayout&, Window&, App&)> fn)),
        interactivity_mut().after_layout.push_back(std::move(fn)))
KIT_SET((track_focus(const FocusHandle& handle)), interactivity_mut().focus = handle)
KIT_SET((key_context(std::string context)), interactivity_mut().key_context = std::move(context))
KIT_SET((add_action(std::type_index type, DispatchPhase phase,
                    std::function<void(const ActionBase&, Window&, App&)> fn)),
        interactivity_mut().actions.push_back({type, phase, std::move(fn)}))

#undef KIT_SET
#undef KIT_UNPAREN

const Element* Element::find(const ElementId& id) const {
  // Both name and index must match. The element itself is tested before its children, so with
  // duplicate ids an ancestor wins over its descendants.
  if (id_ && *id_ == id) return this;
  for (const auto& c : children_) {
    // Each child's whole subtree is searched before the next sibling, and the first match ends the
    // search. The pointer refers into this tree and stays valid only while the element remains in
    // place; adding a sibling may move it.
    if (const Element* found = c.find(id)) return found;
  }
  // Null means that neither this element nor anything below it in children_ has the id.
  return nullptr;
}

}  // namespace kit
