/*
 * Turns a root view into pixels in stages: render the element tree, lay it out, record what will
 * be painted, paint. prepare_frame does the first two and keeps their results until the view is
 * dirty or the size changes. record_frame compares the new record with painted_, the record of the
 * last frame, to find the region that changed. The pixels go either into the window's own back
 * buffer (paint_frame, paint_changes) or straight into the host's painter, where host_frame_due
 * announces the region and host_paint draws it. Both ways share painted_, so a recorded change has
 * to be painted.
 */
#include "platform/kit/app/window.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/kit/layout/layout.h"
#include "platform/kit/app/layout_dump.h"

namespace kit {

// The window starts without a host; until set_host gives it one, the size and state queries below
// answer with empty or false values and a scale of 1.
Window::Window(App& app, WindowId id, bool show, std::string title)
    : app_(app),
      id_(id),
      show_(show),
      title_(std::move(title)),
      text_system_(std::make_unique<TextSystem>()),
      svg_cache_(std::make_unique<SvgCache>(app.assets())) {}

Window::~Window() {
  *alive_ = false;
  // A pending tooltip timer must not fire for a window that is gone.
  if (tooltip_timer_) app_.executor().cancel_timer(tooltip_timer_);
}

void Window::show() {
  if (show_ && host_) host_->show();
}

// Only marks and asks: the view renders in the next prepare_frame. The mark is kept even without a
// host.
void Window::refresh() {
  dirty_ = true;
  if (host_) host_->request_frame();
}

// Once dirty, a frame has been asked for already, so ten notifies before the next frame cause one
// request. Entities the last render didn't read are ignored.
void Window::entity_notified(EntityId id) {
  if (!dirty_ && rendered_entities_.contains(id)) refresh();
}

// Leaves dirty_ and the layout alone: new live content needs a new paint, not a new tree.
void Window::live_content_changed(std::uint64_t source) {
  if (host_ && std::ranges::find(live_sources_, source) != live_sources_.end()) {
    host_->request_frame();
  }
}

Size Window::viewport_size() const { return host_ ? host_->content_size() : Size{}; }
Rect Window::bounds() const { return host_ ? host_->bounds() : Rect{}; }
double Window::scale() const { return host_ ? host_->scale() : 1.0; }
bool Window::is_active() const { return host_ && host_->is_active(); }
bool Window::is_fullscreen() const { return host_ && host_->is_fullscreen(); }
bool Window::is_minimized() const { return host_ && host_->is_minimized(); }
bool Window::is_visible() const { return host_ && host_->is_visible(); }
unsigned long Window::native_id() const { return host_ ? host_->native_id() : 0; }

// A window across two displays belongs to the one holding its centre; with its centre on none, it
// counts as being on the primary display.
std::optional<Display> Window::display() const {
  if (auto d = app_.display_at_point(bounds().center())) return d;
  return app_.primary_display();
}

void Window::activate() {
  if (host_) host_->activate();
}

void Window::set_title(const std::string& title) {
  title_ = title;
  if (host_) host_->set_title(title);
}

void Window::remove() { app_.close_window(id_); }

// Rendering and layout are decided separately. A resize from 800x600 to 900x600 with no notify
// raises layouts_ but not render_count_: the same tree is laid out again.
void Window::prepare_frame() {
  if (!root_) return;
  const Size size = viewport_size();
  bool rendered = false;
  if (dirty_ || !tree_) {
    // Cleared before the render, so that a refresh asked for while the view renders stays set for
    // the next frame.
    dirty_ = false;
    ++render_count_;
    std::unordered_set<EntityId> log;
    app_.begin_render_log(&log);
    Element tree = root_->render(*this, app_);
    // The App holds a pointer to the local log, so it is taken back before the log is moved away.
    app_.begin_render_log(nullptr);
    rendered_entities_ = std::move(log);
    tree_ = std::make_unique<Element>(std::move(tree));
    laid_out_ = false;
    rendered = true;
  }
  if (!laid_out_ || size != laid_out_size_) {
    ++layouts_;
    const Rect visible{{0, 0}, size};
    // A render makes new elements, so scroll positions live in scroll_ under element ids and are
    // fed into each layout from there.
    const ScrollOffsets offsets = [this](std::uint64_t id) { return scroll_.offset(id); };
    layout_tree(*tree_, size, *text_system_, text_style_, &visible, &offsets);
    scroll_.apply(*tree_);
    frame_ = build_frame(*tree_);
    // live_nodes_ holds indices into frame_.nodes and must be rebuilt with it. Two elements
    // showing one source give two nodes but a single entry in live_sources_.
    live_nodes_.clear();
    live_sources_.clear();
    for (std::size_t i = 0; i < frame_.nodes.size(); ++i) {
      if (const LiveContent* content = frame_.nodes[i].element->live_content()) {
        live_nodes_.push_back(i);
        if (std::ranges::find(live_sources_, content->source()) == live_sources_.end()) {
          live_sources_.push_back(content->source());
        }
      }
    }
    // Set before the hover update and the after_layout callbacks, so that a resize they cause can
    // clear it again for the next frame.
    laid_out_ = true;
    laid_out_size_ = size;
    // The layout may have moved elements under a pointer that stood still.
    update_hover(mouse_);
    if (rendered) refresh_tooltip();
    // The text-input handler stays while its element is on the frame, so that keys typed
    // between a change and the next paint still reach the field; a paint registers it anew.
    if (input_handler_ && focused_path().empty()) drop_input_handler();
    for (const auto& node : frame_.nodes) {
      const auto* i = node.element->interactivity();
      if (!i) continue;
      for (const auto& fn : i->after_layout) fn(node.element->layout, *this, app_);
    }
    dump_layout();
  }
}

void Window::dump_layout() {
  LayoutDump* dump = app_.layout_dump_.get();
  if (!dump || !root_) return;
  DumpedWindow out{.window = id_,
                   .view = demangled_name(root_type().name()),
                   .title = title_,
                   .native_id = native_id(),
                   .scale = scale(),
                   .bounds = bounds()};
  for (const auto& node : frame_.nodes) {
    const Element& e = *node.element;
    // A text element that also has an id goes into both lists; one without an id appears among the
    // texts only.
    if (e.kind() == Element::Kind::Text && !e.text().empty()) {
      DumpedText text{.text = e.text(), .lines = {}, .bounds = e.bounds(), .visible = node.visible};
      const float width = e.layout.content.size.width;
      for (const auto& line : text_system_->lines(e.text(), e.layout.text, width)) {
        text.lines.push_back(line.text.toStdString());
      }
      out.texts.push_back(std::move(text));
    }
    const auto& id = e.element_id();
    if (!id) continue;
    out.elements.push_back({id->name, id->index, e.bounds(), node.visible});
  }
  dump->window_laid_out(std::move(out));
}

std::optional<Element> Window::placed_tooltip() {
  if (!tooltip_) return std::nullopt;
  // The tooltip view floats below and right of the pointer, moved left or above it where it
  // would leave the window.
  const Size viewport = viewport_size();
  // Each call renders the tooltip view anew, because the element is moved into the tree laid out
  // here. The first call finds out the tooltip's size, and a second is made only if it has to
  // move.
  auto place = [&](float x, float y) {
    Element tip = div().size_full().child(tooltip_->render(*this, app_).absolute().left(x).top(y));
    layout_tree(tip, viewport, *text_system_, text_style_);
    return tip;
  };
  const float x = mouse_.x + 12, y = mouse_.y + 16;
  Element tip = place(x, y);
  const Size size = tip.child_elements().front().bounds().size;
  // In an 800x600 window with the pointer at 700,590, a 200x40 tooltip starts at 712,606. It moves
  // left to 600, and since 646 is past the bottom, up to 590 - 4 - 40 = 546. One larger than the
  // window is held at 0.
  const float fit_x = std::max(0.f, std::min(x, viewport.width - size.width));
  const float fit_y =
      y + size.height <= viewport.height ? y : std::max(0.f, mouse_.y - 4 - size.height);
  if (fit_x != x || fit_y != y) tip = place(fit_x, fit_y);
  return tip;
}

// Makes painted_ describe the current frame and returns the region that differs from the previous
// one. The caller has to get that region painted, or later comparisons will take it for drawn.
// `tip` receives the tooltip to paint, or nothing.
QRegion Window::record_frame(bool whole, std::optional<Element>& tip) {
  due_record_.reset();  // painted_ is about to change under it
  const Size size = viewport_size();
  PaintInputs inputs = paint_inputs();
  // A shown tooltip rules out the shortcut, since it is rendered anew for each record. Equal
  // counts keep the recorded elements in step with the frame's nodes.
  if (!whole && tree_ && !tooltip_ && painted_from_ == inputs &&
      painted_.elements.size() == frame_.nodes.size()) {
    // The same frame as the one recorded, but for what its live canvases show.
    tip.reset();
    return relatch_live(frame_, live_nodes_, painted_, inputs.scale, size);
  }
  tip = placed_tooltip();
  PaintRecord now;
  if (tree_) record_paint(frame_, *text_system_, hovered_groups_, now);
  // The tooltip is painted over the view: its elements are told apart from the view's.
  constexpr std::uint64_t kTooltipSalt = 0x7001;
  if (tip) record_paint(build_frame(*tip), *text_system_, hovered_groups_, now, kTooltipSalt);
  const QRegion changed = whole ? QRegion(0, 0, static_cast<int>(std::ceil(size.width)),
                                          static_cast<int>(std::ceil(size.height)))
                                : damage_between(painted_, now, scale(), size);
  painted_ = std::move(now);
  painted_from_ = std::move(inputs);
  return changed;
}

void Window::paint_over(QPainter& painter, std::optional<Element>& tip) {
  const Size size = viewport_size();
  // Source mode replaces the old pixels with transparent ones; blending a transparent fill over
  // them would leave them as they were. The painter's clip limits how far this reaches.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRectF(0, 0, size.width, size.height), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  PaintResources resources{*text_system_, *svg_cache_, hovered_groups_};
  if (tree_) paint_tree(painter, *tree_, resources);
  if (tip) paint_tree(painter, *tip, resources);
}

QRegion Window::repaint(bool whole) {
  prepare_frame();
  const Size size = viewport_size();
  const double dpr = scale();
  // Rounded up so that a partly covered last pixel gets its place: 801 logical pixels at scale
  // 1.25 make 1001.25, so 1002.
  const QSize pixels(static_cast<int>(std::ceil(size.width * dpr)),
                     static_cast<int>(std::ceil(size.height * dpr)));
  // A new image holds nothing of the last frame, so the changed region alone would not be enough.
  if (back_buffer_.size() != pixels || back_buffer_.devicePixelRatio() != dpr) {
    back_buffer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // 96 dpi: text is drawn at the sizes it was measured at.
    back_buffer_.setDotsPerMeterX(3780);
    // 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded up.
    back_buffer_.setDotsPerMeterY(3780);
    back_buffer_.setDevicePixelRatio(dpr);
    whole = true;
  }
  std::optional<Element> tip;
  const QRegion changed = record_frame(whole, tip);
  if (changed.isEmpty()) return changed;
  if (whole) back_buffer_.fill(Qt::transparent);  // the pixels past a fractional edge too
  QPainter painter(&back_buffer_);
  // Pixels outside the region keep the last frame's picture.
  painter.setClipRegion(changed);
  paint_over(painter, tip);
  return changed;
}

// The reference is to the window's own buffer, which the next repaint draws over.
const QImage& Window::paint_frame() {
  repaint(true);
  return back_buffer_;
}

QRegion Window::paint_changes() { return repaint(false); }

// Records without painting. The inputs and the tooltip are kept for host_paint, which can then
// draw this frame without recording or rendering the tooltip again.
QRegion Window::host_frame_due() {
  if (!root_) return {};
  prepare_frame();
  std::optional<Element> tip;
  const QRegion changed = record_frame(false, tip);
  due_record_ = RecordedFrame{.inputs = paint_inputs(), .tip = std::move(tip)};
  return changed;
}

// Collects what the picture depends on apart from live content; layouts_ stands for the whole
// tree, as it rises with each layout. The pointer's position counts only while a tooltip shows, so
// moving within one element leaves the inputs equal.
Window::PaintInputs Window::paint_inputs() const {
  PaintInputs inputs{.layout = layouts_,
                     .hovered = {},
                     .hovered_groups = hovered_groups_,
                     .tooltip_source = tooltip_ ? tooltip_source_ : 0,
                     .tooltip = {},
                     .tooltip_at = {},
                     .size = viewport_size(),
                     .scale = scale()};
  for (std::size_t i = 0; i < frame_.nodes.size(); ++i) {
    if (frame_.nodes[i].element->layout.hovered) inputs.hovered.push_back(static_cast<int>(i));
  }
  if (tooltip_) {
    inputs.tooltip = tooltip_->entity.id();
    inputs.tooltip_at = mouse_;
  }
  return inputs;
}

QRegion Window::host_paint(QPainter& painter) {
  // Painted straight into the host's own window image, where the pixels outside the host's
  // clip stay as the last frame left them: the window keeps no second copy of its picture.
  prepare_frame();
  // Taken out so that it serves one paint only; a further paint records afresh.
  std::optional<RecordedFrame> due = std::exchange(due_record_, std::nullopt);
  if (due && due->inputs == paint_inputs()) {
    // The frame the host was told about: what it changed is being painted already.
    paint_over(painter, due->tip);
    return {};
  }
  std::optional<Element> tip;
  // painted_ already includes any frame announced before, so this is only what changed since then.
  // The painting below goes ahead even if that is empty, because the host may need old parts drawn
  // again.
  const QRegion changed = record_frame(false, tip);
  paint_over(painter, tip);
  return changed;
}

void Window::host_frame_shown() {
  if (!closing_) app_.frame_shown();
}

// The view isn't marked dirty: its tree is kept and laid out at the size the host reports when the
// next frame is prepared.
void Window::host_resized(Size) {
  laid_out_ = false;
  if (host_) host_->request_frame();
  tell_bounds_observers();
}

void Window::host_state_changed() { tell_bounds_observers(); }

void Window::tell_bounds_observers() {
  if (closing_) return;
  app_.tell_window_observers(&App::bounds_observers_, id_);
}

void Window::host_activation_changed(bool active) {
  if (!active) {
    // Focus stays with the element; only the window loses it.
  }
  app_.tell_window_observers(&App::activation_observers_, id_);
}

void Window::host_close_requested() { remove(); }

}  // namespace kit
