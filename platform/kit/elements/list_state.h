// Long lists that render only what is in view: a list state kept by the view, and the list
// element (list() in element.h) that renders item i with a callback during layout.
//
// Usage:
//   // in the view, once: a list of the transcript's items with 400 px rendered beyond each edge
//   ListState items(transcript.size(), 400);
//   // when items 3..5 are replaced by 4 new ones:
//   items.splice(3, 5, 4);
//   // in render:
//   list(items, [&app, t](std::size_t i) { return render_item(app, t, i); }).size_full()
//
// The list lays its items out top to bottom at the list's width and their own heights, from its
// scroll position; items in view, and those within the overdraw beyond either edge, are rendered.
// The wheel scrolls it like a scroll container. Copies of a ListState share one state. Main
// thread only; the view that holds it owns it.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace kit {

class ListState {
 public:
  // Where the list stands: the first item at the top, and how far of it is above the top.
  struct Position {
    std::size_t item = 0;
    float offset = 0;
    friend bool operator==(const Position&, const Position&) = default;
  };

  ListState(std::size_t count, float overdraw);

  [[nodiscard]] std::size_t item_count() const { return state_->count; }
  [[nodiscard]] float overdraw() const { return state_->overdraw; }
  // Items [begin, end) were replaced by `count` new ones. The scroll position stays on the same
  // item; when that item was replaced, the list stands at the first new one.
  void splice(std::size_t begin, std::size_t end, std::size_t count);
  // Everything replaced by `count` items; back at the top.
  void reset(std::size_t count);

  [[nodiscard]] Position position() const { return state_->position; }
  void scroll_to(Position position);
  // Moves the content by `dy` (positive moves it down, towards the first item). False when the
  // list is at that end already (as of its last layout).
  bool scroll_by(float dy);

  // ---- layout side
  [[nodiscard]] bool at_end() const { return state_->at_end; }
  // Items rendered by the last layout, [first, last).
  [[nodiscard]] std::pair<std::size_t, std::size_t> rendered() const { return state_->rendered; }
  void set_layout(Position position, bool at_end, std::pair<std::size_t, std::size_t> rendered);

 private:
  struct State {
    std::size_t count = 0;
    float overdraw = 0;
    Position position;
    bool at_end = false;
    std::pair<std::size_t, std::size_t> rendered;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kit
