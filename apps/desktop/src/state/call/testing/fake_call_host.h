// FakeCallHost: a CallHost whose settings, speech models and service answers a test sets, and
// which records the Shell and window-manager steps the Call asks for.
//
//   auto host = std::make_shared<FakeCallHost>(executor);
//   host->join_answers.push_back(orvix_core::http::ServiceError(orvix_core::http::Unreachable{}));
//   auto call = create_call(app, target, {.session = session, .host = host, .engine = ...});
//
// Main thread. A join request with no scripted answer waits until the test pushes one and calls
// `answer_pending_join()`.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call_host.h"
#include "core/models/testing/sample_catalogue.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call::testing {

// Answers a Call's questions from public fields and records its requests in others, so a test sets
// the first kind before a step and checks the second after it. The two service requests are
// coroutines that take one scripted answer each from the front of their queue and poll on the
// executor while it is empty. Observers are stored as plain functions; models_changed runs the one
// for speech models by hand. The executor must outlive the host, which keeps only a reference to
// it.
class FakeCallHost : public CallHost {
 public:
  explicit FakeCallHost(kit::Executor& executor) : executor_(executor) {}

  orvix_core::store::TranscriptionSettings transcription;
  orvix_core::store::CallSettings call;
  orvix_core::store::RecordingSettings recording;
  std::map<std::string, ModelStatus> models;  // by model id; absent: Missing
  std::vector<std::string> downloads_started;
  std::vector<std::string> downloads_cancelled;
  // Counts the calls of sync_call_windows; which call was meant isn't kept.
  int window_syncs = 0;
  std::vector<CallTarget> poked_calls;
  // The room and the optional token of each expire_session, as they were passed.
  std::vector<std::pair<std::string, std::optional<std::string>>> expired_sessions;
  std::vector<std::string> ended_sentences;
  std::vector<PokeInvitation> pokes;
  int poke_sounds = 0;
  int muted_beeps = 0;
  std::vector<std::string> screen_choices;  // the tokens kept, in order
  // Used up from the front, one per join request, so the order of pushing is the order of
  // answering. An entry may be a result or, as in the example at the top, a ServiceError.
  std::deque<orvix_core::http::ServiceResult> join_answers;
  std::vector<kit::Executor::TimePoint> join_requests;  // when each join request was sent
  // The same queue for post_to_service. It is separate from the joins, so a waiting post can't
  // take a join's answer.
  std::deque<orvix_core::http::ServiceResult> post_answers;
  // Only the path of each post is kept; the session and the JSON body are dropped.
  std::vector<std::string> posts;  // paths

  const orvix_core::models::Catalogue& catalogue() override {
    return orvix_core::models::sample_catalogue();
  }
  orvix_core::store::TranscriptionSettings transcription_settings(kit::App&) override {
    return transcription;
  }
  orvix_core::store::CallSettings call_settings(kit::App&) override { return call; }
  std::optional<std::filesystem::path> models_dir() override { return "/models"; }
  orvix_core::store::RecordingSettings recording_settings(kit::App&) override { return recording; }
  std::filesystem::path recordings_folder(kit::App&) override {
    // Without a folder in the settings the answer is "/recordings", a fixed path, so tests don't
    // depend on the user's machine.
    return recording.folder ? std::filesystem::path(*recording.folder) : "/recordings";
  }
  ModelStatus model_status(kit::App&, const orvix_core::models::SpeechModel& model) override {
    auto it = models.find(model.id);
    // A model the test didn't list gets a default ModelStatus. find is used so that asking doesn't
    // add an entry to the map.
    return it == models.end() ? ModelStatus{} : it->second;
  }
  void start_model_download(kit::App&, const orvix_core::models::SpeechModel& model) override {
    // Records the request only: `models` stays as it is, so a test that wants progress changes the
    // status and calls models_changed.
    downloads_started.push_back(model.id);
  }
  void cancel_model_download(kit::App&, std::string_view id) override {
    downloads_cancelled.emplace_back(id);
  }
  kit::Subscription observe_models(kit::App&, std::function<void(kit::App&)> changed) override {
    // There is room for one observer; a second call replaces the first.
    models_changed_ = std::move(changed);
    // Captures the bare host pointer, so the host must still exist when the subscription runs
    // this.
    return kit::Subscription([this] { models_changed_ = nullptr; });
  }
  kit::Subscription observe_shell(kit::App&, std::function<void(kit::App&)> changed) override {
    shell_changed_ = std::move(changed);
    return kit::Subscription([this] { shell_changed_ = nullptr; });
  }
  // Runs the Call's observer of the speech models, as a change of the Models entity would.
  void models_changed(kit::App& app) {
    // Does nothing before observe_models has been called or after its subscription has cleared the
    // observer.
    if (models_changed_) models_changed_(app);
  }

  void sync_call_windows(kit::App&, const kit::Entity<Call>&) override { ++window_syncs; }
  void move_into_poked_call(kit::App&, CallTarget target) override {
    poked_calls.push_back(std::move(target));
  }
  void expire_session(kit::App&, std::string room, std::optional<std::string> token) override {
    expired_sessions.emplace_back(std::move(room), std::move(token));
  }
  void tell_call_ended(kit::App&, std::string sentence) override {
    ended_sentences.push_back(std::move(sentence));
  }
  void on_poked(kit::App&, PokeInvitation poke) override { pokes.push_back(std::move(poke)); }
  void on_poked_call_over(kit::App&, std::string, std::uint64_t) override {}
  void play_poke_sound() override { ++poke_sounds; }
  void play_muted_beep() override { ++muted_beeps; }
  void keep_screen_choice(kit::App&, std::string token) override {
    screen_choices.push_back(std::move(token));
  }

  kit::Task<orvix_core::http::ServiceResult> request_join(kit::App&, shell::Session,
                                                          std::string) override {
    // Noted before the wait, so this is the time of the request and not of its answer. Two
    // requests 500 ms apart on the executor's clock are recorded 500 ms apart even if neither was
    // answered.
    join_requests.push_back(executor_.now());
    while (join_answers.empty()) co_await kit::sleep(executor_, std::chrono::milliseconds(1));
    // The loop tests the queue again after each 1 ms sleep, so there is an answer here. One that
    // was queued beforehand is taken without sleeping.
    auto answer = std::move(join_answers.front());
    join_answers.pop_front();
    co_return answer;
  }
  kit::Task<orvix_core::http::ServiceResult> post_to_service(kit::App&, shell::Session,
                                                             std::string path,
                                                             orvix_core::http::Json) override {
    // Recorded before the wait, so a test can check the path while the post is still unanswered.
    posts.push_back(std::move(path));
    while (post_answers.empty()) co_await kit::sleep(executor_, std::chrono::milliseconds(1));
    auto answer = std::move(post_answers.front());
    post_answers.pop_front();
    co_return answer;
  }

 private:
  kit::Executor& executor_;
  std::function<void(kit::App&)> models_changed_;
  std::function<void(kit::App&)> shell_changed_;
};

}  // namespace orvix_desktop::call::testing
