/*
 * Creates and hands out the single Summaries entity and changes its key cache and job table.
 * provider_key_state answers from the cache; on a miss it spawns read_key_task, which reads the
 * credential store in the background and writes the result back through set_key_state. Jobs end
 * here by having their entry erased, with or without a failure text. Changes notify through the
 * entity's context, so they are made inside an update of that entity.
 */
#include "apps/desktop/src/state/summaries/summaries.h"

#include <utility>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/account/account_services.h"
#include "apps/desktop/src/state/summaries/provider_request.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/background.h"

namespace orvix_desktop::summaries {
namespace {

struct SummariesGlobal {
  kit::Entity<Summaries> entity;
};

SummariesDeps default_deps(kit::App& app) {
  // Stays null when the app has no account services; read_key_state then reports NoKey for each
  // provider it is asked about.
  std::shared_ptr<orvix_linux::credentials::CredentialStore> store;
  if (app.has_global<account::AccountServices>()) {
    store = account::account_services(app).credentials;
  }
  return SummariesDeps{
      .credentials = std::move(store),
      .summarize = {},
      .now = [] { return static_cast<std::uint64_t>(local_time::unix_now()); },
  };
}

// A failed read and a missing key both come back as NoKey. An entry that carries an address gives
// StoredFor with that address, any other gives Stored.
KeyState read_key_state(orvix_linux::credentials::CredentialStore* store,
                        const std::string& provider_id, const std::string& address) {
  if (store == nullptr) return {};
  auto read = credentials::read_llm_credential(*store, provider_id, address);
  if (!read || !*read) return {};
  if ((*read)->address) return {KeyState::Kind::StoredFor, *(*read)->address};
  return {KeyState::Kind::Stored, {}};
}

kit::Task<void> read_key_task(kit::WeakEntity<Summaries> weak, kit::App& app,
                              std::shared_ptr<const SummariesDeps> deps, std::string provider_id,
                              std::string address) {
  // Holds `deps` by shared pointer, so the credential store lives until the background read is
  // over, even if the entity has gone by then.
  auto read = [deps, provider_id, address] {
    return read_key_state(deps->credentials.get(), provider_id, address);
  };
  auto reading = kit::background(app.executor(), std::move(read));
  KeyState state = co_await reading;
  app.update_weak(weak, [&](Summaries& s, kit::Context<Summaries>& cx) {
    s.key_reads.erase(provider_id);
    // A key written or deleted during the read has already set a state through set_key_state. That
    // state is newer than what was read, so it is kept.
    if (!s.key_states.contains(provider_id)) set_key_state(s, provider_id, state, cx);
  });
}

}  // namespace

kit::Entity<Summaries> install_summaries_entity(kit::App& app, SummariesDeps deps) {
  // Filled in before the deps become const and shared; default_deps relies on this by leaving
  // `summarize` empty.
  if (!deps.summarize) deps.summarize = make_http_summarizer(app);
  auto entity =
      app.insert(Summaries{.deps = std::make_shared<const SummariesDeps>(std::move(deps))});
  app.set_global(SummariesGlobal{entity});
  return entity;
}

kit::Entity<Summaries> summaries_entity(kit::App& app) {
  if (app.has_global<SummariesGlobal>()) return app.global<SummariesGlobal>().entity;
  return install_summaries_entity(app, default_deps(app));
}

KeyState provider_key_state(Summaries& summaries, std::string_view provider_id,
                            kit::Context<Summaries>& cx) {
  const std::string id(provider_id);
  if (const auto it = summaries.key_states.find(id); it != summaries.key_states.end()) {
    return it->second;
  }
  // insert reports true for the first asker alone, so asking again while the read runs, as a
  // redraw may, starts no second one.
  if (summaries.key_reads.insert(id).second) {
    const auto* row = orvix_core::summarize::provider_by_id(id);
    std::string address = row ? std::string(row->default_base_url) : std::string();
    // Reduced to its origin, the form load_provider_key looks keys up by. An address that does not
    // parse is used as it stands, and a provider the catalogue lacks gives an empty one.
    if (auto origin = orvix_core::summarize::parse_api_address(address)) address = *origin;
    cx.app()
        .spawn(read_key_task(cx.weak_entity(), cx.app(), summaries.deps, id, std::move(address)))
        .detach();
  }
  return {};
}

void set_key_state(Summaries& summaries, std::string_view provider_id, KeyState state,
                   kit::Context<Summaries>& cx) {
  summaries.key_states[std::string(provider_id)] = std::move(state);
  cx.notify();
}

void cancel_summary_job(Summaries& summaries, const SummaryJobKey& key,
                        kit::Context<Summaries>& cx) {
  // Erasing the entry destroys its TaskHandle and so drops the task. Without a job nothing
  // changed, and nobody is notified.
  if (summaries.summary_jobs.erase(key) > 0) cx.notify();
}

void fail_summary_job(Summaries& summaries, const SummaryJobKey& key, std::string text,
                      kit::Context<Summaries>& cx) {
  summaries.summary_jobs.erase(key);
  // Also works for a job that never got an entry, as when start_summary_job finds no summarizer.
  // The text stays until the next start for the same key clears it.
  summaries.summary_outcomes[key] = std::move(text);
  cx.notify();
}

}  // namespace orvix_desktop::summaries
