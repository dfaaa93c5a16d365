/*
 * Builds the transcript window and its menu from two entities, the Call and its Transcript.
 * Opening the window creates the view and subscribes it to both: the Call refreshes the status
 * text, while the Transcript's change events keep the list's item count in step with the entries.
 * Rendering then reads both entities afresh, and rows are built by index when the list asks for
 * them. Clicks come back through a weak handle to the view, and whatever concerns the call itself
 * is passed on to the Call.
 */
#include "apps/desktop/src/speech/transcript_window.h"

#include "apps/desktop/src/call/call_commands.h"
#include "apps/desktop/src/call/text_helpers.h"
#include "apps/desktop/src/call_windows/call_window_views.h"
#include "apps/desktop/src/home/call_event_line.h"
#include "apps/desktop/src/home/history_texts.h"
#include "apps/desktop/src/logging/logger.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/tooltip.h"
#include "platform/kit/app.h"
#include "platform/kit/clipboard.h"
#include "platform/kit/window.h"

#include <fmt/format.h>

namespace orvix_desktop::speech {
namespace {

namespace palette = ui::palette;
using transcript::SpokenLine;
using transcript::Transcript;
using View = TranscriptWindow;

constexpr kit::Color kWindowFill = palette::hex(0x141414, 0.78f);
constexpr kit::Color kMenuFill = palette::hex(0x1B1D23);

// The time of a line as the call shows it: the clock time when the call has a start, else the
// time since it.
std::string line_time(const Transcript& transcript, const SpokenLine& line) {
  // `started` is in seconds and `at_ms` in milliseconds on the same clock: a start of 1000 and a
  // line at 1065000 give an offset of 65000 ms. Without a start the offset is 0, whatever at_ms
  // holds.
  const auto start = static_cast<std::int64_t>(transcript.started);
  const std::int64_t offset = start > 0 ? static_cast<std::int64_t>(line.at_ms) - start * 1000 : 0;
  return home::format_clock_or_elapsed(start, offset);
}

// The first word of a name, for short labels; a name in which no word is found is used whole.
std::string name_word(const std::string& name) {
  const std::string_view word = call::first_word(name);
  return word.empty() ? name : std::string(word);
}

// Wraps a view action as a click listener. The weak handle keeps the listener, which is part of
// the view's own element tree, from holding the view alive, and the result of the update is
// dropped on purpose. The closure isn't mutable, so `fn` must be callable as const.
template <class F>
kit::MouseListener<kit::ClickEvent> on_view(kit::WeakEntity<View> weak, F fn) {
  return
      [weak = std::move(weak), fn = std::move(fn)](
          const kit::ClickEvent&, kit::Window&, kit::App& app) { (void)app.update_weak(weak, fn); };
}

// The text depends on who transcribes: nobody, this computer, or another member, who is then
// named.
std::string empty_text(const call::Call& call) {
  if (!call.transcriber) return "No transcript. Start one with Transcribe.";
  if (call.transcriber->is_local) return "Listening. What anyone says shows up here.";
  return fmt::format("{}'s computer transcribes this call. Their transcript will show up here.",
                     name_word(call.transcriber->name));
}

// The title column takes the free width and, with a minimum width of 0, may shrink below its text,
// so a long status is cut short instead of pushing the two buttons out.
kit::Element header(const View& view, kit::WeakEntity<View> weak) {
  return kit::div()
      .h(46)
      .pl(14)
      .pr(8)
      .flex()
      .flex_row()
      .items_center()
      .gap(8)
      .flex_none()
      .border_widths({.top = 0, .right = 0, .bottom = 1, .left = 0}, palette::white(0.08f))
      .child(ui::icon(ui::Icon::Captions, 15, palette::kTextMuted))
      .child(kit::div()
                 .flex_1()
                 .min_w(0)
                 .flex_col()
                 .child(kit::div().text_size(13).font_weight(600).child(kit::text("Transcript")))
                 .child(kit::div()
                            .id("transcript-status")
                            .text_size(11)
                            .text_color(palette::kTextMuted)
                            .truncate()
                            .child(kit::text(view.status))))
      .child(ui::with_tooltip(ui::icon_button("transcript-menu", ui::Icon::Ellipsis, 26)
                                  .on_click(on_view(weak,
                                                    [](View& v, kit::Context<View>& cx) {
                                                      // The menu's state belongs to the view alone, so the
                                                      // view has to notify for itself.
                                                      v.menu_open = !v.menu_open;
                                                      cx.notify();
                                                    })),
                              "More"))
      .child(ui::with_tooltip(
          ui::icon_button("transcript-close", ui::Icon::X, 26)
              .on_click(on_view(weak,
                                [](View& v, kit::Context<View>& cx) {
                                  // Doesn't close the window directly: it marks the transcript as
                                  // not shown on the Call, and the window manager closes the
                                  // window in response to that change. Transcribing isn't touched.
                                  cx.app().update(v.call,
                                                  [](call::Call& c, kit::Context<call::Call>& ccx) {
                                                    call::set_transcript_shown(c, false, ccx);
                                                  });
                                })),
          "Close. The transcript goes on."));
}

// Copying is offered in any state, stopping while someone transcribes, and handing over just while
// this computer does. The column is absolute, so it takes no room from the list when it opens.
kit::Element menu(const call::Call& call, kit::App& app, kit::WeakEntity<View> weak) {
  auto column = kit::div()
                    .id("transcript-menu-list")
                    .absolute()
                    .top(42)
                    .right(8)
                    .p(6)
                    .flex_col()
                    .gap(4)
                    .rounded(10)
                    .bg(kMenuFill)
                    .border(1, palette::white(0.10f))
                    .child(ui::button("copy-transcript", "Copy transcript", ui::Icon::Copy,
                                      ui::ButtonStyle::Secondary, true)
                               .on_click(on_view(weak, &copy_transcript)));
  if (call.transcriber && call.transcriber->is_local) {
    // Numbers the chips to tell apart elements that share the name "hand-over"; members that are
    // skipped use up no number.
    std::size_t n = 0;
    for (const kit::Entity<call::Member>& entity : call.members) {
      const call::Member& member = app.read(entity);
      // A member without a transcribe model can't take over, so no chip is made.
      if (member.transcribe_model == nullptr) continue;
      std::move(column).child(
          ui::chip_button(kit::ElementId("hand-over", n++),
                          fmt::format("Hand over to {}", name_word(member.name)), std::nullopt,
                          true)
              .on_click(
                  on_view(weak, [identity = member.identity](View& v, kit::Context<View>& cx) {
                    hand_transcript_over(v, identity, cx);
                  })));
    }
  }
  if (call.transcriber) {
    std::move(column).child(ui::button("stop-transcript", "Stop for everyone", ui::Icon::X,
                                       ui::ButtonStyle::Danger, true)
                                .on_click(on_view(weak, &stop_transcript_for_everyone)));
  }
  return column;
}

void close_menu(View& view, kit::Context<View>& cx) {
  view.menu_open = false;
  cx.notify();
}

// The view is inserted first, since the subscriptions need its weak handle, and they are put into
// it afterwards by an update. Failure to open the window is returned to the caller as it came.
std::expected<kit::AnyWindowHandle, kit::Error> open_transcript_window(
    kit::App& app, const kit::WindowOptions& options, const call_windows::CallWindowArgs& args) {
  auto opened = app.open_window<View>(options, [&](kit::Window&, kit::App& a) {
    const call::Call& call = a.read(args.call);
    auto entity = a.insert(View{.call = args.call,
                                .transcript = call.transcript,
                                .status = call::transcript_status_text(call),
                                .list = kit::ListState(a.read(call.transcript).entries.size(), 400),
                                .menu_open = false,
                                .subscriptions = {}});
    const kit::WeakEntity<View> weak = entity.downgrade();
    std::vector<kit::Subscription> subscriptions;
    // The Call notifies for many reasons, so the new status is compared first, and an unchanged
    // one causes no redraw from here.
    subscriptions.push_back(a.observe(args.call.id(), [weak](kit::App& app) {
      (void)app.update_weak(weak, [](View& v, kit::Context<View>& cx) {
        std::string status = call::transcript_status_text(cx.app().read(v.call));
        if (status == v.status) return;
        v.status = std::move(status);
        cx.notify();
      });
    }));
    // Redraws on a plain notify of the Transcript and leaves the list's items alone; changes in
    // their number arrive through the subscription below.
    subscriptions.push_back(a.observe(call.transcript.id(), [weak](kit::App& app) {
      (void)app.update_weak(weak, [](View&, kit::Context<View>& cx) { cx.notify(); });
    }));
    subscriptions.push_back(a.subscribe<transcript::TranscriptChange>(
        call.transcript.id(), [weak](const transcript::TranscriptChange& change, kit::App& app) {
          (void)app.update_weak(weak, [&](View& v, kit::Context<View>& cx) {
            // splice takes the old range as start and end, then the new count. With start 5,
            // removed 1 and count 2 the call is splice(5, 6, 2): item 5 makes way for two items,
            // and the total grows by one.
            v.list.splice(change.start, change.start + change.removed, change.count);
            cx.notify();
          });
        }));
    // The view owns its subscriptions, so they go when it does.
    a.update(entity,
             [&](View& v, kit::Context<View>&) { v.subscriptions = std::move(subscriptions); });
    return entity;
  });
  if (!opened) return std::unexpected(opened.error());
  return opened->any();
}

}  // namespace

// Must run before the call windows are asked for a transcript window, as they open it through this
// pointer.
void register_transcript_window_view(kit::App& app) {
  call_windows::call_window_views(app).transcript = &open_transcript_window;
}

kit::Element render_transcript_line(std::string text, bool mine, bool interim,
                                    std::optional<std::string> label) {
  // A labelled line starts a new run and gets more space above it, 10 against 3, so that the lines
  // of one speaker sit together as a group.
  auto column = kit::div().w_full().flex_col().pt(label ? 10 : 3);
  if (mine) {
    std::move(column).items_end();
  } else {
    std::move(column).items_start();
  }
  if (label) {
    std::move(column).child(kit::div()
                                .px(4)
                                .pb(3)
                                .text_size(11)
                                .text_color(palette::kTextFaint)
                                .child(kit::text(std::move(*label))));
  }
  return std::move(column).child(kit::div()
                                     .max_w(kit::Length::percent(86))
                                     .py(6)
                                     .px(10)
                                     .rounded(12)
                                     .border(1, palette::white(0))
                                     .text_size(13)
                                     .line_height(18)
                                     .bg(mine ? palette::hex(0x4F8CFF, 0.28f) : palette::kSurface)
                                     .text_color(interim ? palette::kTextMuted : palette::kText)
                                     .child(kit::text(std::move(text))));
}

// `index` must be that of a said line: at() throws past the end, but an event entry has no line to
// dereference. render_transcript_item checks both before it calls this.
std::optional<std::string> transcript_line_label(const Transcript& transcript, std::size_t index) {
  const SpokenLine& line = *transcript.entries.at(index).line;
  if (index > 0) {
    const transcript::TranscriptEntry& before = transcript.entries[index - 1];
    if (before.line && before.line->speaker == line.speaker) return std::nullopt;
  }
  std::string time = line_time(transcript, line);
  // Own lines sit on the right, which already tells the speaker, so the time is enough.
  if (line.own) return time;
  return fmt::format("{} \u00B7 {}", name_word(line.name), time);
}

kit::Element render_transcript_item(const Transcript& transcript, std::size_t index) {
  // The list's count and the entries can differ for a moment, so an index past the end gives an
  // empty element instead of failing.
  if (index >= transcript.entries.size()) return kit::div();
  const transcript::TranscriptEntry& entry = transcript.entries[index];
  if (entry.event) {
    return home::call_event_line(*entry.event, static_cast<std::int64_t>(transcript.started),
                                 transcript.own_name);
  }
  if (!entry.line) return kit::div();
  // A line that isn't done yet is drawn as interim.
  return render_transcript_line(entry.line->text, entry.line->own, !entry.line->done,
                                transcript_line_label(transcript, index));
}

std::string transcript_copy_text(const Transcript& transcript) {
  std::string text;
  for (const transcript::TranscriptEntry& entry : transcript.entries) {
    if (!entry.line) continue;
    const SpokenLine& line = *entry.line;
    // The separator goes before each line but the first, so the text has no trailing newline.
    // Testing the text for emptiness is enough, because even a line without words adds its time
    // and speaker.
    if (!text.empty()) text += '\n';
    // Names are written in full here, unlike in the labels, and own lines carry the user's name,
    // since the copied text has no left and right side.
    text += fmt::format("[{}] {}: {}", line_time(transcript, line),
                        line.own ? transcript.own_name : line.name, line.text);
  }
  return text;
}

// The menu closes whether or not the copy worked: a missing clipboard is passed over silently, and
// a refused write is logged.
void copy_transcript(View& view, kit::Context<View>& cx) {
  kit::App& app = cx.app();
  if (kit::Clipboard* clipboard = app.clipboard()) {
    if (!clipboard->write_text(transcript_copy_text(app.read(view.transcript)))) {
      logging::logger("orvix_desktop::transcript")->warn("copy transcript: clipboard refused it");
    }
  }
  close_menu(view, cx);
}

// The transcriber is checked again at the click, as the transcription may have ended while the
// menu was open, and a toggle would then not be a stop.
void stop_transcript_for_everyone(View& view, kit::Context<View>& cx) {
  close_menu(view, cx);
  cx.app().update(view.call, [](call::Call& c, kit::Context<call::Call>& ccx) {
    // With someone transcribing, the transcript toggle stops it: here, or by a message to them.
    if (c.transcriber) call::toggle_transcript(c, ccx);
  });
}

// Asks the Call by identity, so the member is looked up as the call stands at the click and not as
// it stood when the menu was drawn.
void hand_transcript_over(View& view, std::string identity, kit::Context<View>& cx) {
  close_menu(view, cx);
  cx.app().update(view.call, [&](call::Call& c, kit::Context<call::Call>& ccx) {
    call::ask_member_to_transcribe(c, identity, ccx);
  });
}

kit::Element View::render(kit::Window&, kit::Context<View>& cx) {
  kit::App& app = cx.app();
  const call::Call& the_call = app.read(call);
  const Transcript& lines = app.read(transcript);
  // Changes the list missed (none when every change was announced) start it afresh.
  if (list.item_count() != lines.entries.size()) list.reset(lines.entries.size());
  const kit::WeakEntity<View> weak = cx.weak_entity();
  auto root = kit::div()
                  .id("transcript-window")
                  .size_full()
                  .flex_col()
                  .bg(kWindowFill)
                  .text_color(palette::kText)
                  .child(header(*this, weak))
                  .child(kit::div().flex_1().min_h(0).pl(12).pr(12).pb(10).child(
                      kit::list(list, [&app, handle = transcript](std::size_t i) {
                        return render_transcript_item(app.read(handle), i);
                      }).size_full()));
  // Events don't count as lines: a transcript that holds just a join or leave event still shows
  // the hint, laid over the bottom of the list without moving it.
  const bool any_line = std::ranges::any_of(
      lines.entries, [](const transcript::TranscriptEntry& e) { return e.line.has_value(); });
  if (!any_line) {
    std::move(root).child(kit::div()
                              .id("transcript-empty")
                              .absolute()
                              .left(0)
                              .right(0)
                              .bottom(24)
                              .px(24)
                              .flex()
                              .justify_center()
                              .text_size(12)
                              .text_color(palette::kTextFaint)
                              .child(kit::text(empty_text(the_call))));
  }
  // Built on each render while open, so its entries follow the current transcriber and members.
  if (menu_open) std::move(root).child(menu(the_call, app, weak));
  return root;
}

}  // namespace orvix_desktop::speech
