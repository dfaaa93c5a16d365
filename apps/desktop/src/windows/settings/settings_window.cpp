// The settings window's content: the tab bar over the scrolling page, and the Call and
// Summaries pages (the Recordings page is in recordings_page.cpp).
#include "apps/desktop/src/services/key_bindings/actions.h"
#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/call_devices_section.h"
#include "apps/desktop/src/windows/settings/models_page.h"
#include "apps/desktop/src/windows/settings/provider_card.h"
#include "apps/desktop/src/windows/settings/provider_models.h"
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/windows/settings/settings_pages.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "core/summarize/catalogue.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
namespace store = orvix_core::store;

constexpr float kHeadingTop = 22;  // above a heading inside a page

// Each button gets the tab now shown, to compare with its own, and a weak handle, so click
// handlers held by the drawn elements do not keep the view alive. The bar keeps its height when
// the window is low, since flex_shrink_0 leaves the shrinking to the page below.
kit::Element tab_bar(const Settings& view, kit::WeakEntity<Settings> weak) {
  return kit::div()
      .h(sizes::kBarHeight)
      .flex_shrink_0()
      .flex()
      .flex_row()
      .items_center()
      .justify_center()
      .gap(sizes::kSpace2xs)
      .border_widths({.top = 0, .right = 0, .bottom = sizes::kHairline, .left = 0}, palette::kLine)
      .child(tab_button(view.tab, "tab-transcription", shell::SettingsTab::Transcription,
                        "Transcription", weak))
      .child(tab_button(view.tab, "tab-call", shell::SettingsTab::Call, "Call", weak))
      .child(
          tab_button(view.tab, "tab-summaries", shell::SettingsTab::Summaries, "Summaries", weak));
}

// Lists, once per window, the models of each connected provider that can answer: "custom" with an
// address, the others with a stored key.
void list_connected_providers(Settings& view, const store::SummarySettings& summaries,
                              kit::Context<Settings>& cx) {
  // Runs at every drawing of the Summaries page, so each skip below must be cheap and repeatable.
  // The loop walks the store's own list: nothing called inside it may add or remove providers.
  for (const store::ConnectedProvider& provider : summaries.providers) {
    const auto* row = orvix_core::summarize::provider_by_id(provider.id);
    // A stored id that the catalogue does not know has no row to list from. The listing_started
    // test is what keeps a redraw from sending the same request again.
    if (row == nullptr || view.listing_started.contains(provider.id)) continue;
    if (provider.id == "custom") {
      // An address of blanks counts as none. Skipping leaves listing_started untouched, so once an
      // address is stored, the next drawing gets past this point.
      if (orvix_core::text::trim_white_space(provider.base_url).empty()) continue;
    } else {
      // Asking for the key state needs the Summaries entity's own context, hence an update and not
      // a read. The answer can change later; the view's watch on Summaries then draws again and
      // this loop asks anew.
      const auto state = cx.app().update(
          view.summaries, [&](summaries::Summaries& s, kit::Context<summaries::Summaries>& c) {
            return summaries::provider_key_state(s, provider.id, c);
          });
      // NoKey is the one state that stops here; any other kind goes on to the listing.
      if (state.kind == summaries::KeyState::Kind::NoKey) continue;
    }
    settings::list_provider_models(view, *row, false, cx);
  }
}

}  // namespace

kit::Element page_column(float top) {
  // The sides are set one by one because the top alone differs between pages.
  return kit::div()
      .flex_col()
      .pt(top)
      .pr(sizes::kSpace5xl)
      .pb(sizes::kSpace5xl)
      .pl(sizes::kSpace5xl);
}

kit::Element heading(std::string text) {
  return kit::div()
      .mt(kHeadingTop)
      .mb(sizes::kSpaceSm)
      .text_size(sizes::kTextXs)
      .font_weight(600)
      .text_color(palette::kTextMuted)
      .child(kit::text(std::move(text)));
}

kit::Element intro(std::string text) {
  return kit::div()
      .text_size(sizes::kTextSm)
      .text_color(palette::kTextMuted)
      .child(kit::text(std::move(text)));
}

kit::Element small_text(std::string text, kit::Color colour) {
  return kit::div().text_size(sizes::kText2xs).text_color(colour).child(kit::text(std::move(text)));
}

kit::Element hint_line(std::string text) {
  // The margin is added to the element small_text returns, so a hint keeps the size of the other
  // small lines and differs in colour and spacing.
  return small_text(std::move(text), palette::kTextFaint).mt(sizes::kSpaceXs);
}

kit::Element transcription_page(Settings& view, kit::Window&, kit::Context<Settings>& cx) {
  return settings::render_models_page(view, cx);
}

kit::Element call_page(Settings& view, const store::CallSettings& call, kit::Window& window,
                       kit::Context<Settings>& cx) {
  // The controls are drawn from `call` and write nothing back to it: a click changes the store,
  // the Shell notifies, and this page is built again with the new values. For the two video pills,
  // bubble_each false lights "video-follow" (its value is false) and true lights "video-each", so
  // exactly one is light.
  return page_column(sizes::kSpace2xl)
      .child(devices_section(view, call, window, cx))
      .child(heading("While you talk"))
      .child(switch_row("hold-to-talk", call.hold_to_talk, "Hold to talk",
                        "While muted, hold the right Ctrl key, or the mic button, to speak. Let "
                        "go and you're muted again.",
                        CallFlag::HoldToTalk))
      .child(switch_row("muted-beep", call.muted_beep, "Beep when I talk while muted",
                        "One soft beep with the reminder, at most every 5 minutes.",
                        CallFlag::MutedBeep))
      .child(switch_row("caption-line", call.caption_line, "Caption line by the widget",
                        "The sentence being said, while the call is transcribed.",
                        CallFlag::CaptionLine))
      .child(heading("Others' video, in calls of four or more"))
      .child(kit::div()
                 .flex()
                 .flex_row()
                 .gap(sizes::kSpaceXs)
                 .child(bubble_each_pill(call.bubble_each, "video-follow", "Follows the speaker",
                                         false))
                 .child(bubble_each_pill(call.bubble_each, "video-each", "A bubble each", true)))
      .child(kit::div()
                 .mt(sizes::kSpaceSm)
                 .text_size(sizes::kTextXs)
                 .text_color(palette::kTextMuted)
                 .child(kit::text("In a call of two or three, everyone with a camera on has a "
                                  "bubble. Click a face in "
                                  "the widget to hide or show theirs.")));
}

kit::Element summaries_page(Settings& view, kit::Window& window, kit::Context<Settings>& cx) {
  // A reference into the Shell's store, used down to the connect chips. Nothing in this function
  // may replace or edit the summaries settings while the page is being built.
  const store::SummarySettings& summaries = cx.app().read(view.shell).store.summaries;
  const std::optional<std::uint64_t> summarizer = summaries::summarizer_in_use(summaries);
  // Comes before the cards, which are given the same view and so are drawn from what this call
  // leaves in it.
  list_connected_providers(view, summaries, cx);
  // The page is built in steps because some parts are conditional. The results of the
  // std::move(page).child(...) statements are dropped: the code relies on child adding to `page`
  // itself, with the last chain handing it over as the return value.
  auto page = page_column(sizes::kSpace4xl);
  std::move(page)
      .child(intro("After a call, Summary on Home has a language model write up what was said: "
                   "decisions, action items, who said what. The transcript goes from this "
                   "computer straight to the provider, with your own key."))
      .child(heading("Models"));
  if (!summaries.providers.empty()) {
    std::move(page).child(
        small_text("The model marked \u25CF writes the summaries.", palette::kTextFaint)
            .mb(sizes::kSpaceSm));
  } else {
    std::move(page).child(hint_line("Connect a provider below, then pick its models."));
  }
  for (const store::ConnectedProvider& provider : summaries.providers) {
    // A connected provider missing from the catalogue gets no card, as the card needs its row; its
    // entry in the store stays as it is.
    if (const auto* row = orvix_core::summarize::provider_by_id(provider.id)) {
      std::move(page).child(
          settings::render_provider_card(view, *row, provider, summarizer, window, cx));
    }
  }
  // Empty once every catalogue row is connected; the heading is then left out too, so it does not
  // stand over an empty row.
  std::vector<kit::Element> chips = connect_chips(summaries.providers, cx.weak_entity());
  if (!chips.empty()) {
    std::move(page)
        .child(heading("Connect a provider"))
        .child(kit::div()
                   .id("connect-chips")
                   .flex()
                   .flex_row()
                   .flex_wrap()
                   .gap(sizes::kSpaceXs)
                   .children(std::move(chips)));
  }
  return std::move(page)
      .child(heading("Your instructions"))
      .child(kit::div().flex().flex_row().child(
          text_field_frame(view.instructions_input, window, cx.app())))
      .child(hint_line("Added to what the model is asked for every summary."));
}

kit::Element Settings::render(kit::Window& window, kit::Context<Settings>& cx) {
  const store::Store& stored = cx.app().read(shell).store;
  // A lambda called on the spot, so that `page` is initialised by whichever builder the tab
  // selects. Transcription breaks out to the return after the switch, which also covers a value
  // outside the enumerators. With no default case, a compiler that checks switches over enums can
  // point out a tab added later.
  kit::Element page = [&] {
    switch (tab) {
      case shell::SettingsTab::Transcription:
        break;
      case shell::SettingsTab::Recordings:
        return recordings_page(stored.recording, cx.weak_entity());
      case shell::SettingsTab::Call:
        return call_page(*this, stored.call, window, cx);
      case shell::SettingsTab::Summaries:
        return summaries_page(*this, window, cx);
    }
    return transcription_page(*this, window, cx);
  }();
  // The focus handle and the key context sit on the root, so the close action is handled here
  // wherever the focus is inside the window. In the column below, flex_1 gives the page the height
  // the tab bar leaves, and min_h(0) lets it become lower than its content; without that, a long
  // page would stretch the column instead of scrolling.
  return kit::div()
      .key_context(key_bindings::kSettingsContext)
      .track_focus(focus)
      .on_action<key_bindings::settings::CloseSettings>(
          [](const key_bindings::settings::CloseSettings&, kit::Window& w, kit::App& a) {
            // Closing waits until the current handling is over, since this handler runs inside the
            // window it closes. The lambda copies the id and not the Window reference, so it does
            // not depend on that object still being there.
            a.defer([id = w.id()](kit::App& app) { app.close_window(id); });
          })
      .flex()
      .flex_col()
      .size_full()
      .bg(palette::kPanel)
      .text_color(palette::kText)
      .text_size(sizes::kTextBase)
      .child(tab_bar(*this, cx.weak_entity()))
      .child(kit::div()
                 .id("settings-body")
                 .flex_1()
                 .min_h(0)
                 .overflow_y_scroll()
                 .child(std::move(page)));
}

}  // namespace orvix_desktop::settings
