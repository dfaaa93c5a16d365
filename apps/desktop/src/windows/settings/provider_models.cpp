/*
 * Fetches providers' model lists, tests model set-ups, and edits the stored set-ups while dropping
 * results that no longer apply. Each fetch or test is a coroutine whose task is kept in view.tasks
 * under a key made from the provider or set-up id; it reads the key in the background, sends its
 * request, and comes back through a weak view to store_model_listing or store_test_result. Those
 * write the maps that drawing reads and ask for a redraw. For "custom", a typed address is stored
 * before any fetch or test by hand, so that the request goes where the field says.
 */
#include "apps/desktop/src/windows/settings/provider_models.h"

#include <algorithm>
#include <utility>

#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/src/state/summaries/provider_request.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"

namespace orvix_desktop::settings {
namespace {

namespace store = orvix_core::store;
namespace summarize = orvix_core::summarize;
using Keyring = std::shared_ptr<orvix_linux::credentials::CredentialStore>;

// Set-ups and providers share one task map, and the prefixes keep them apart: set-up 7 is
// "check-7", provider "custom" is "list-custom". Starting and forgetting must build the same key.
std::string check_key(std::uint64_t setup_id) { return "check-" + std::to_string(setup_id); }
std::string list_key(std::string_view provider_id) { return "list-" + std::string(provider_id); }

// Refers into the store itself, so callers ask again after a change instead of holding on to what
// they found before it.
const store::SummarySettings& stored_summaries(const Settings& view, kit::App& app) {
  return app.read(view.shell).store.summaries;
}

// Returned as a shared pointer, so a background read keeps the credential store alive by itself.
Keyring keyring(const Settings& view, kit::App& app) {
  return app.read(view.summaries).deps->credentials;
}

// The provider's key for `address`, read off the main thread (the keyring may block).
auto read_key(kit::App& app, Keyring store, std::string provider_id, std::string address) {
  // Everything the background job uses is moved into it; it touches neither the view nor the
  // caller's frame.
  return kit::background(
      app.executor(), [store = std::move(store), provider_id = std::move(provider_id),
                       address = std::move(address)] {
        // Without a credential store the answer is simply "no key", and the request goes out
        // without one.
        return store ? summaries::load_provider_key(*store, provider_id, address) : std::nullopt;
      });
}

kit::Task<void> list_models_task(kit::App& app, kit::WeakEntity<Settings> weak,
                                 summaries::ListModelsFn list, Keyring store,
                                 const LlmProvider* row, std::string address) {
  // `address` is copied here because it is needed once more: it moves into the connection after
  // the key has arrived.
  auto key_read = read_key(app, std::move(store), std::string(row->id), address);
  std::optional<std::string> key = co_await key_read;
  // Asking for the list concerns no particular model, so model and effort stay empty.
  summarize::ProviderConnection connection{.base_url = std::move(address),
                                           .model = {},
                                           .api_key = std::move(key),
                                           .effort = std::nullopt,
                                           .style = row->style};
  auto request = list(std::move(connection));
  auto listed = co_await std::move(request);
  // A failure is kept as text in the same slot as a list would be, so the view stores one value
  // per provider whichever way the request ended.
  ModelListing listing = listed ? ModelListing(std::move(*listed))
                                : ModelListing(std::unexpected(listed.error().text()));
  (void)app.update_weak(weak, [&](Settings& v, SettingsCx& c) {
    store_model_listing(v, *row, std::move(listing), c);
  });
}

// `found` is taken by value: the coroutine outlives the call that started it, and the set-up may
// be edited or removed while it waits.
kit::Task<void> test_model_task(kit::App& app, kit::WeakEntity<Settings> weak,
                                summaries::ProbeModelFn probe, Keyring store,
                                summaries::FoundSummarizer found) {
  auto key_read = read_key(app, std::move(store), std::string(found.provider->id), found.base_url);
  std::optional<std::string> key = co_await key_read;
  auto request = probe(summaries::build_summarizer_connection(found, std::move(key)));
  auto outcome = co_await std::move(request);
  (void)app.update_weak(
      weak, [&](Settings& v, SettingsCx& c) { store_test_result(v, found.id, outcome, c); });
}

// The HTTP lister is made at first use and kept in the dependencies; a function already placed
// there is used as it is.
summaries::ListModelsFn lister(kit::App& app) {
  auto& deps = settings::settings_deps(app);
  if (!deps.list_models) deps.list_models = summaries::make_http_lister(app);
  return deps.list_models;
}

// Filled at first use in the same way as the lister, for test requests.
summaries::ProbeModelFn prober(kit::App& app) {
  auto& deps = settings::settings_deps(app);
  if (!deps.probe_model) deps.probe_model = summaries::make_http_prober(app);
  return deps.probe_model;
}

}  // namespace

// Gives a list only if one was fetched and has entries; a missing, failed or empty listing all
// give nullopt. The span points into view.listings, so it must not be used after that provider's
// listing is replaced or erased.
std::optional<std::span<const ListedModel>> listed_models_for(const Settings& view,
                                                              std::string_view provider_id) {
  const auto it = view.listings.find(std::string(provider_id));
  if (it == view.listings.end() || !it->second || it->second->empty()) return std::nullopt;
  return std::span<const ListedModel>(*it->second);
}

// `by_hand` marks a user's request: it applies a typed address, opens the full list and redraws at
// once. Otherwise the function only starts the fetch, and the redraw comes with the result.
void list_provider_models(Settings& view, const LlmProvider& row, bool by_hand, SettingsCx& cx) {
  kit::App& app = cx.app();
  const std::string id(row.id);
  if (by_hand) {
    // Must come before the check for an existing list: a changed address erases the old listing,
    // so the check then fails and the new address is asked.
    if (id == "custom") apply_custom_address(view, cx);
    view.full_list_open.insert(id);
    // A list already there is just shown. After a failed or empty answer this is nullopt, so
    // asking by hand tries again.
    if (listed_models_for(view, id)) {
      cx.notify();
      return;
    }
  }
  // Noted before the address is known, so an attempt that ends for want of an address counts as
  // started too.
  view.listing_started.insert(id);
  const auto* provider = stored_provider(stored_summaries(view, app), id);
  // The stored address comes first, and the provider's default stands in when it is blank or the
  // provider is not stored. Trailing slashes are then cut, so "host/v1//" is asked as "host/v1".
  std::string address(provider ? orvix_core::text::trim_white_space(provider->base_url) : "");
  if (address.empty()) address = std::string(row.default_base_url);
  if (address.empty()) {
    if (by_hand) cx.notify();
    return;
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  // Set before the task is spawned, so the mark is there by the time store_model_listing removes
  // it.
  view.listing_running.insert(id);
  view.tasks.insert_or_assign(
      list_key(id), app.spawn(list_models_task(app, cx.weak_entity(), lister(app),
                                               keyring(view, app), &row, std::move(address))));
  if (by_hand) cx.notify();
}

// Ends a fetch, successful or not, and uses a new list to clear stored efforts that the provider
// no longer offers.
void store_model_listing(Settings& view, const LlmProvider& row, ModelListing listing,
                         SettingsCx& cx) {
  const std::string id(row.id);
  view.listing_running.erase(id);
  // Looked up afresh, since the provider may have been disconnected during the fetch; null skips
  // the effort check.
  const auto* provider = stored_provider(stored_summaries(view, cx.app()), id);
  if (listing && provider != nullptr) {
    const std::vector<std::uint64_t> ids = efforts_no_longer_offered(provider->models, *listing);
    if (!ids.empty()) {
      shell::change_summaries_later(
          cx.app(), [&](store::SummarySettings& s) { shell::reset_unsupported_efforts(s, ids); });
      // These set-ups were tested with the effort just reset, so their results no longer describe
      // them.
      forget_ids(view, ids);
    }
  }
  // Moved in last, because the effort check above still reads the list.
  view.listings.insert_or_assign(id, std::move(listing));
  cx.notify();
}

// The four entries go together: a leftover listing_running would claim a fetch without a task, and
// a leftover listing_started would make the provider look already asked.
void forget_provider_listing(Settings& view, std::string_view provider_id) {
  const std::string id(provider_id);
  view.listings.erase(id);
  view.listing_started.erase(id);
  view.tasks.erase(list_key(id));
  view.listing_running.erase(id);
}

// Finds set-ups whose stored effort is missing from the listed levels: "high" against {"low",
// "medium"} is reported, "low" is not.
std::vector<std::uint64_t> efforts_no_longer_offered(std::span<const store::ModelSetup> setups,
                                                     std::span<const ListedModel> listed) {
  std::vector<std::uint64_t> ids;
  for (const store::ModelSetup& setup : setups) {
    const ListedModel* entry = summarize::find_listed_model(listed, setup.model);
    // Only a definite contradiction counts. An unlisted model, an entry that says nothing about
    // efforts, or a set-up without an effort is left alone; an entry with an empty level list does
    // rule out every stored effort.
    if (entry == nullptr || !entry->efforts || !setup.effort) continue;
    if (std::ranges::find(*entry->efforts, *setup.effort) == entry->efforts->end()) {
      ids.push_back(setup.id);
    }
  }
  return ids;
}

void test_model_setup(Settings& view, std::uint64_t setup_id, SettingsCx& cx) {
  kit::App& app = cx.app();
  auto found = summaries::find_summarizer_model(stored_summaries(view, app).providers, setup_id);
  if (!found) return;
  if (found->provider->id == "custom") {
    // A typed address counts: it is stored first, and the test goes there.
    apply_custom_address(view, cx);
    // The address may just have changed, and `found` was taken before that, so the set-up is
    // looked up again.
    found = summaries::find_summarizer_model(stored_summaries(view, app).providers, setup_id);
    if (!found) return;
  }
  // Written after apply_custom_address, which forgets the test states of "custom" set-ups when the
  // address changes and would wipe this one.
  view.model_tests[setup_id] = TestState{.kind = TestState::Kind::Testing, .failure = {}};
  view.tasks.insert_or_assign(check_key(setup_id),
                              app.spawn(test_model_task(app, cx.weak_entity(), prober(app),
                                                        keyring(view, app), std::move(*found))));
  cx.notify();
}

// Overwrites the Testing state either way; a pass carries no details, a failure keeps the error's
// text.
void store_test_result(Settings& view, std::uint64_t setup_id,
                       const summarize::LlmResult<void>& outcome, SettingsCx& cx) {
  view.model_tests[setup_id] =
      outcome ? TestState{.kind = TestState::Kind::Passed, .failure = {}}
              : TestState{.kind = TestState::Kind::Failed, .failure = outcome.error().text()};
  cx.notify();
}

// Result and task go together, so neither is left without the other. An id with no test is fine:
// both erasures then do nothing.
void forget_model_test(Settings& view, std::uint64_t setup_id) {
  view.model_tests.erase(setup_id);
  view.tasks.erase(check_key(setup_id));
}

void forget_ids(Settings& view, std::span<const std::uint64_t> setup_ids) {
  for (std::uint64_t id : setup_ids) forget_model_test(view, id);
}

// Covers the provider's set-ups as stored now; an unknown provider gives an empty list and nothing
// happens. It asks for no redraw, which is left to the caller.
void reset_model_tests(Settings& view, std::string_view provider_id, kit::App& app) {
  std::vector<std::uint64_t> ids;
  if (const auto* provider = stored_provider(stored_summaries(view, app), provider_id)) {
    for (const auto& setup : provider->models) ids.push_back(setup.id);
  }
  forget_ids(view, ids);
}

// The view is unused: which set-up writes the summaries has no bearing on test results, so none
// are forgotten.
void choose_summarizer(Settings&, std::uint64_t setup_id, SettingsCx& cx) {
  shell::change_summaries_later(cx.app(), [&](store::SummarySettings& s) {
    ::orvix_desktop::shell::choose_summarizer(s, setup_id);
  });
}

// A test speaks for one model at one effort, so changing the effort drops the result and any task
// still tracked for it.
void choose_effort(Settings& view, std::uint64_t setup_id, std::string effort, SettingsCx& cx) {
  forget_model_test(view, setup_id);
  shell::change_summaries_later(cx.app(), [&](store::SummarySettings& s) {
    shell::set_model_effort(s, setup_id, std::move(effort));
  });
  cx.notify();
}

// Stores no effort at all, rather than some default level; efforts_no_longer_offered passes over
// such a set-up.
void clear_effort(Settings& view, std::uint64_t setup_id, SettingsCx& cx) {
  forget_model_test(view, setup_id);
  shell::change_summaries_later(cx.app(), [&](store::SummarySettings& s) {
    shell::set_model_effort(s, setup_id, std::nullopt);
  });
  cx.notify();
}

void remove_model_setup(Settings& view, std::uint64_t setup_id, SettingsCx& cx) {
  shell::change_summaries_later(cx.app(), [&](store::SummarySettings& s) {
    ::orvix_desktop::shell::remove_model_setup(s, setup_id);
  });
  // Without this the removed id would keep its test state and task in the view.
  forget_model_test(view, setup_id);
  cx.notify();
}

void replace_model(Settings& view, const LlmProvider& row, std::uint64_t setup_id,
                   std::string model, SettingsCx& cx) {
  // Worked out before the edit, which moves `model` away. With no usable listing,
  // effort_levels_for_model gets nullopt and has only the row and the model name to go by.
  const std::vector<std::string> efforts =
      summarize::effort_levels_for_model(row, model, listed_models_for(view, row.id));
  shell::change_summaries_later(cx.app(), [&](store::SummarySettings& s) {
    shell::change_setup_model(s, setup_id, std::move(model), efforts);
  });
  forget_model_test(view, setup_id);
  cx.notify();
}

// Null when the provider is not connected. The pointer leads into summaries.providers, so it holds
// only until that list changes.
const orvix_core::store::ConnectedProvider* stored_provider(const orvix_core::store::SummarySettings& summaries,
                                                std::string_view id) {
  const auto it = std::ranges::find(summaries.providers, id, &orvix_core::store::ConnectedProvider::id);
  return it == summaries.providers.end() ? nullptr : &*it;
}

void apply_custom_address(Settings& view, SettingsCx& cx) {
  kit::App& app = cx.app();
  std::string address(
      orvix_core::text::trim_white_space(app.read(view.custom_address_input).text()));
  const auto* custom = stored_provider(stored_summaries(view, app), "custom");
  // Listing and testing by hand both call this each time, so an unchanged address must leave
  // everything as it is; otherwise each click would throw away the list and the test results.
  if (custom == nullptr || custom->base_url == address) return;
  shell::change_summaries_later(app, [&](store::SummarySettings& s) {
    shell::set_provider_address(s, "custom", std::move(address));
  });
  // The list and the test results came from the former address and say nothing about the new one.
  forget_provider_listing(view, "custom");
  reset_model_tests(view, "custom", app);
}

}  // namespace orvix_desktop::settings
