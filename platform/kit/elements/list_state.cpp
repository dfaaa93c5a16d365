/*
 * Edits the numbers that all copies of a list share, without measuring any item. Scroll requests
 * may leave the offset outside its item until the next layout settles it and stores the outcome
 * through set_layout.
 */
#include "platform/kit/elements/list_state.h"

#include <algorithm>

namespace kit {

ListState::ListState(std::size_t count, float overdraw) : state_(std::make_shared<State>()) {
  state_->count = count;
  state_->overdraw = std::max(0.f, overdraw);
}

// Clamping end before begin keeps begin <= end <= count, so the unsigned subtractions cannot wrap.
void ListState::splice(std::size_t begin, std::size_t end, std::size_t count) {
  State& s = *state_;
  end = std::min(end, s.count);
  begin = std::min(begin, end);
  s.count = s.count - (end - begin) + count;
  Position& p = s.position;
  // For splice(3, 5, 4), a list standing at item 7 moves to 7 - 2 + 4 = 9, and one at item 4 to
  // item 3.
  if (p.item >= end) {
    p.item = p.item - (end - begin) + count;
  } else if (p.item >= begin) {
    p = {begin, 0};
  }
  if (s.count == 0) p = {};
  s.at_end = false;  // the next layout knows
}

void ListState::reset(std::size_t count) {
  state_->count = count;
  state_->position = {};
  state_->at_end = false;
}

void ListState::scroll_to(Position position) {
  state_->position = position;
  state_->at_end = false;
}

bool ListState::scroll_by(float dy) {
  State& s = *state_;
  if (dy == 0) return false;
  if (dy > 0 && s.position.item == 0 && s.position.offset <= 0) return false;
  if (dy < 0 && s.at_end) return false;
  // The next layout carries the offset across items and stops it at either end.
  s.position.offset -= dy;
  return true;
}

void ListState::set_layout(Position position, bool at_end,
                           std::pair<std::size_t, std::size_t> rendered) {
  state_->position = position;
  state_->at_end = at_end;
  state_->rendered = rendered;
}

}  // namespace kit
