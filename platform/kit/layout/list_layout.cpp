#include "platform/kit/layout/list_layout.h"

#include <map>
#include <utility>

namespace kit {

void layout_list(Element& list, const Rect& viewport, const std::function<float(Element&)>& measure,
                 const std::function<void(Element&, float, float)>& place) {
  auto& children = list.child_elements();
  children.clear();
  const ListSource* source = list.list_source();
  if (!source) return;
  ListState state = source->state;
  const std::size_t count = state.item_count();
  if (count == 0) {
    state.set_layout({}, true, {0, 0});
    return;
  }
  const float height = viewport.size.height, overdraw = state.overdraw();

  // Items rendered in this layout, each once, with their heights.
  std::map<std::size_t, std::pair<Element, float>> items;
  auto item_height = [&](std::size_t i) {
    auto it = items.find(i);
    if (it == items.end()) {
      Element e = source->render_item(i);
      const float h = measure(e);
      it = items.emplace(i, std::pair{std::move(e), h}).first;
    }
    return it->second.second;
  };

  // Carry the offset across items, and stop it at the top.
  ListState::Position p = state.position();
  if (p.item >= count) p = {count - 1, 0};
  auto carry_back = [&] {
    while (p.offset < 0 && p.item > 0) p.offset += item_height(--p.item);
    if (p.offset < 0) p.offset = 0;
  };
  carry_back();
  while (p.item + 1 < count && p.offset >= item_height(p.item)) p.offset -= item_height(p.item++);

  // Stop it at the end: the last item's bottom does not rise above the list's bottom.
  float bottom = -p.offset;
  std::size_t next = p.item;
  while (next < count && bottom < height) bottom += item_height(next++);
  const bool at_end = next == count && bottom <= height;
  if (at_end) {
    p.offset -= height - bottom;
    carry_back();
  }

  // Render from the overdraw above the top to the overdraw below the bottom.
  float top = -p.offset;
  std::size_t first = p.item;
  while (first > 0 && top > -overdraw) top -= item_height(--first);
  std::size_t last = first;
  for (float y = top; last < count && y < height + overdraw; ++last) {
    const float h = item_height(last);
    Element& e = items.at(last).first;
    place(e, viewport.origin.y + y, h);
    children.push_back(std::move(e));
    y += h;
  }
  state.set_layout(p, at_end, {first, last});
}

}  // namespace kit
