// The settings window with the language-model providers' seams in place: an in-memory keyring,
// model lists and "Test" probes that are recorded and answered by the test, and a settable
// clock for new model set-up ids.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/settings/provider_models.h"
#include "apps/desktop/src/windows/settings/provider_setup.h"
#include "apps/desktop/tests/windows/settings/settings_fixture.h"
#include "platform/kit/async/channel.h"
#include "platform/linux/testing/in_memory_credential_store.h"

namespace orvix_desktop::settings::testing {

// Requests of one kind: each is recorded and waits until the test answers it; a request whose
// waiting task was dropped first is counted.
template <class Result>
struct RecordedRequests {
  struct Request {
    orvix_core::summarize::ProviderConnection connection;
    std::optional<kit::Sender<Result>> answer;
  };
  std::vector<Request> requests;
  int dropped = 0;

  std::function<kit::Task<Result>(orvix_core::summarize::ProviderConnection)> fn(
      kit::Executor& executor) {
    return [this, &executor](orvix_core::summarize::ProviderConnection connection) {
      auto [tx, rx] = kit::make_channel<Result>(executor);
      requests.push_back({std::move(connection), std::move(tx)});
      return wait(std::move(rx));
    };
  }
  kit::Task<Result> wait(kit::Receiver<Result> rx) {
    struct DropCount {
      int& dropped;
      bool answered = false;
      ~DropCount() {
        if (!answered) ++dropped;
      }
    } guard{dropped};
    auto result = co_await rx.recv();
    guard.answered = true;
    co_return std::move(*result);
  }
};

using Listed = orvix_core::summarize::LlmResult<std::vector<orvix_core::summarize::ListedModel>>;
using Probed = orvix_core::summarize::LlmResult<void>;

class ProviderSetupFixture : public settings::testing::SettingsFixture {
 protected:
  ProviderSetupFixture();

  // The store connects `providers`, with the set-up `summarizer` summarizing (none: no choice).
  void connect(std::vector<orvix_core::store::ConnectedProvider> providers,
               std::optional<std::uint64_t> summarizer = std::nullopt);
  // Opens the settings window on Summaries.
  void open();
  // Runs `fn` as an update of the open window's view, then lets everything settle.
  void with_view(const std::function<void(Settings&, SettingsCx&)>& fn);
  [[nodiscard]] static const LlmProvider& row(std::string_view id);
  // The key field of the provider (made when missing) and typing into it.
  kit::Entity<text_input::TextInput> key_field(std::string_view provider_id);
  void type(const kit::Entity<text_input::TextInput>& field, std::string_view text);
  void send(const kit::Entity<text_input::TextInput>& field, text_input::TextInputEvent event);
  void answer_listing(std::size_t i, Listed result);
  void answer_probe(std::size_t i, Probed result);
  [[nodiscard]] summaries::KeyState key_state(const std::string& provider_id);
  // What the keyring holds for the provider (its own address for all but "custom").
  [[nodiscard]] std::optional<std::string> stored_key(std::string_view provider_id);

  std::shared_ptr<orvix_linux::credentials::InMemoryCredentialStore> keys =
      std::make_shared<orvix_linux::credentials::InMemoryCredentialStore>();
  RecordedRequests<Listed> listings;
  RecordedRequests<Probed> probes;
  std::uint64_t now_ms = 1'700'000'000'000;
};

}  // namespace orvix_desktop::settings::testing
