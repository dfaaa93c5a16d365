/*
 * Drives the models entity through downloads, cancels, removals and looks at the folder, and
 * checks the state it reports for a model. The ModelsState tests replace the download threads with
 * FakeThreads: starting a download records a handle, the test sends events into its channel and
 * calls notify, and the executor is then run so that the entity takes them in. Observers count
 * notifications, so steps that should stay silent are checked too. Files count once the folder is
 * looked at and their stamps match. The last test goes the whole way with loopback servers,
 * polling the executor until the download ends.
 */
#include "apps/desktop/src/state/models/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/models/download_channel.h"
#include "core/models/models_folder.h"
#include "core/models/sha256.h"
#include "core/models/testing/range_server.h"
#include "core/models/verified_stamp.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::models {

// Googletest finds this by argument-dependent lookup, so it has to stand in ModelState's own
// namespace; inside the anonymous namespace below it would not be found and failures would print
// raw bytes.
void PrintTo(const ModelState& s, std::ostream* out) {
  *out << "{kind " << static_cast<int>(s.kind) << ", " << s.received << "/" << s.total << ", \""
       << s.failure << "\"}";
}

namespace {

namespace fs = std::filesystem;
namespace core_models = orvix_core::models;
using Kind = ModelState::Kind;

// Name and file both follow from the id, so two records with different ids do not share a file in
// the models folder. The default digest has the 64 characters of a SHA-256 in hex.
SpeechModel record(std::string id, std::uint64_t size, std::string url = "https://example.test/f",
                   std::string sha = std::string(64, 'a')) {
  SpeechModel m;
  m.id = id;
  m.name = id;
  m.file = id + ".gguf";
  m.url = std::move(url);
  m.sha256 = std::move(sha);
  m.size = size;
  return m;
}

// The process id keeps test processes that run side by side apart. Within one process the same
// name gives the same folder again, so it is emptied first and a run that ended early leaves
// nothing behind for the next.
fs::path fresh_dir(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("orvix-models-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A complete file with its stamp, as a verified download leaves it.
void put_verified(const SpeechModel& model, const fs::path& dir) {
  // The content is model.size bytes of 'x' and is not hashed against model.sha256. Tests still see
  // such a model as ready, because a look at the folder goes by the stamp and does not hash the
  // file again.
  std::ofstream(core_models::final_path(model, dir), std::ios::binary)
      << std::string(model.size, 'x');
  // The stamp comes after the file, as a later change to the file makes it void. A failed ASSERT
  // here returns from this helper only, and the calling test goes on.
  ASSERT_TRUE(core_models::write_verified_stamp(model, dir, model.sha256));
}

// Download threads that the test drives by hand.
struct FakeThreads {
  // What the test keeps of each download. The handle's channel and cancel flag are shared with the
  // copy the entity holds, so the test can feed events in and see whether the entity has asked for
  // a stop.
  struct Started {
    std::string file_id;
    core_models::DownloadHandle handle;
    std::function<void()> notify;
  };
  // In order of starting; the index is the thread number used by the steps and by send.
  std::vector<Started> started;

  // Stands in the place of the function that starts a real download. No thread runs: nothing
  // arrives until the test calls send.
  core_models::DownloadHandle start(const SpeechModel& model, std::function<void()> notify) {
    core_models::DownloadHandle handle{std::make_shared<core_models::DownloadChannel>(),
                                       std::make_shared<std::atomic<bool>>(false)};
    started.push_back({model.id, handle, std::move(notify)});
    return handle;
  }
  // The event goes into the channel before notify is called, so that whoever wakes finds it there.
  // The executor still has to run afterwards. An index that was never started makes at() throw,
  // which fails the test.
  void send(std::size_t i, core_models::DownloadEvent event) {
    started.at(i).handle.events->send(std::move(event));
    started.at(i).notify();
  }
};

class ModelsState : public ::testing::Test {
 protected:
  ModelsState() {
    // The sizes make totals easy to read: alpha alone is 100 bytes, and with the voice model still
    // to fetch it is 110.
    catalogue_.speech = {record("alpha", 100), record("beta", 200)};
    catalogue_.voice_activity = record("vad", 10);
    dir_ = fresh_dir("state");
    // The entity gets a pointer to catalogue_ and lambdas that capture this, so the catalogue has
    // to be filled before this call and must stay in place as long as the entity uses it.
    entity_ = install_models_entity(
        app_, {.catalogue = &catalogue_,
               .folder = [this] { return dir_; },
               .start_download =
                   [this](const SpeechModel& m, fs::path, std::function<void()> notify) {
                     return threads_.start(m, std::move(notify));
                   }});
    // The subscription is kept in a member; a temporary would end the observing at once.
    watch_ = app_.observe(entity_->id(), [this](kit::App&) { ++notified_; });
  }
  ~ModelsState() override { fs::remove_all(dir_); }

  const SpeechModel& alpha() { return catalogue_.speech[0]; }
  const SpeechModel& beta() { return catalogue_.speech[1]; }
  // Reads what the entity holds and does not look at the folder, so a test that changes files
  // calls look() before it expects a new state.
  ModelState state(const SpeechModel& m) { return model_state(app_.read(*entity_), m); }
  template <class F>
  void update(F&& fn) {
    // Runs the executor after the change, so work and notifications that the change queued are
    // done when this returns.
    app_.update(*entity_, [&](Models& m, kit::Context<Models>& cx) { fn(m, cx); });
    executor_.run_until_idle();
  }
  void run() { executor_.run_until_idle(); }
  // The models folder is looked at again, as when the models page opens.
  void look() {
    update([](Models& m, auto& cx) { check_model_files(m, cx); });
  }

  kit::testing::FakeExecutor executor_;
  kit::App app_{{.executor = executor_}};
  Catalogue catalogue_;
  fs::path dir_;
  FakeThreads threads_;
  // Optional because the entity can be made only in the constructor's body, once the catalogue and
  // the folder are there.
  std::optional<kit::Entity<Models>> entity_;
  kit::Subscription watch_;
  int notified_ = 0;
};

// One step of a model's life and what follows from it.
struct Step {
  // Start, Cancel and Remove are calls on the entity for alpha. Progress, Done, Fail and Cancelled
  // are events sent by a fake thread. MakeFiles only writes to the disk and tells the entity
  // nothing.
  enum class Do { Start, Cancel, Remove, Progress, Done, Fail, Cancelled, MakeFiles };
  Do action;
  std::size_t thread = 0;  // which download thread an event comes from
  // Bytes of that thread's own file, not of the whole model: with the 10-byte voice model done, 30
  // here shows as 40.
  std::uint64_t bytes = 0;
  std::string text;
  // Expected afterwards:
  ModelState state;
  // Counts finished and cancelled threads too, so it does not go down again; a Start that leaves
  // it unchanged opened no second download.
  std::size_t threads = 0;  // download threads started so far
  bool notifies = true;     // whether the step notified the observers
};

struct Story {
  const char* name;
  // When true, the voice model is on disk before the first look, so alpha's total is 100 instead
  // of 110 and thread 0 fetches alpha.
  bool vad_present;
  std::vector<Step> steps;
};

ModelState downloading(std::uint64_t received, std::uint64_t total) {
  return {.kind = Kind::Downloading, .received = received, .total = total};
}
ModelState failed(std::string text) { return {.kind = Kind::Failed, .failure = std::move(text)}; }
constexpr ModelState kMissing{.kind = Kind::Missing};
constexpr ModelState kReady{.kind = Kind::Ready};

using D = Step::Do;

// Each row gives the action, thread, bytes and text, then the expected state, thread count and
// notification. In the first story the total is 10 + 100 = 110. Done on thread 0 starts thread 1
// but leaves the shown 4 bytes, so it is silent; 30 bytes on thread 1 then show as 10 + 30 = 40.
// MakeFiles comes before the last Done because the files must be on disk by the time the model is
// reported ready.
const std::vector<Story> kStories = {
    {"downloads the voice model first, then the speech model",
     false,
     {{D::Start, 0, 0, "", downloading(0, 110), 1},
      {D::Progress, 0, 4, "", downloading(4, 110), 1},
      {D::Done, 0, 0, "", downloading(4, 110), 2, false},
      {D::Progress, 1, 30, "", downloading(40, 110), 2},
      {D::MakeFiles, 0, 0, "", downloading(40, 110), 2, false},
      {D::Done, 1, 0, "", kReady, 2}}},
    {"with the voice model present fetches the speech model alone",
     true,
     {{D::Start, 0, 0, "", downloading(0, 100), 1},
      {D::Start, 0, 0, "", downloading(0, 100), 1, false},
      {D::MakeFiles, 0, 0, "", downloading(0, 100), 1, false},
      {D::Done, 0, 0, "", kReady, 1},
      {D::Start, 0, 0, "", kReady, 1, false}}},
    {"a failed voice download fails the model; its speech file is never asked for",
     false,
     {{D::Start, 0, 0, "", downloading(0, 110), 1},
      {D::Fail, 0, 0, "the network dropped", failed("the network dropped"), 1}}},
    {"starting again drops the failure and resumes",
     true,
     {{D::Start, 0, 0, "", downloading(0, 100), 1},
      {D::Fail, 0, 0, "the file is damaged", failed("the file is damaged"), 1},
      {D::Start, 0, 0, "", downloading(0, 100), 2},
      {D::Progress, 1, 60, "", downloading(60, 100), 2}}},
    {"a cancel ends the download; later progress changes nothing",
     true,
     {{D::Start, 0, 0, "", downloading(0, 100), 1},
      {D::Progress, 0, 20, "", downloading(20, 100), 1},
      {D::Cancel, 0, 0, "", kMissing, 1},
      {D::Cancel, 0, 0, "", kMissing, 1, false},
      {D::Progress, 0, 30, "", kMissing, 1, false}}},
    {"the thread's own cancel leaves no failure",
     true,
     {{D::Start, 0, 0, "", downloading(0, 100), 1},
      {D::Cancelled, 0, 0, "", kMissing, 1},
      {D::Start, 0, 0, "", downloading(0, 100), 2}}},
    {"removing while downloading cancels and forgets",
     false,
     {{D::Start, 0, 0, "", downloading(0, 110), 1}, {D::Remove, 0, 0, "", kMissing, 1}}},
    {"removing a failed model forgets the failure",
     true,
     {{D::Start, 0, 0, "", downloading(0, 100), 1},
      {D::Fail, 0, 0, "nope", failed("nope"), 1},
      {D::Remove, 0, 0, "", kMissing, 1}}},
};

class ModelsStory : public ModelsState, public ::testing::WithParamInterface<Story> {};

TEST_P(ModelsStory, FollowsTheSteps) {
  const Story& story = GetParam();
  // Has to come before the first run, whose look at the folder is what tells the entity that the
  // voice model is there.
  if (story.vad_present) put_verified(catalogue_.voice_activity, dir_);
  run();  // the look at the folder a new entity makes
  for (std::size_t i = 0; i < story.steps.size(); ++i) {
    const Step& step = story.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    // Taken for each step, so notifications from set-up and from earlier steps do not count.
    const int before = notified_;
    switch (step.action) {
      case D::Start:
        update([&](Models& m, auto& cx) { start_model_download(m, alpha(), cx); });
        break;
      case D::Cancel:
        update([&](Models& m, auto& cx) { cancel_model_download(m, alpha().id, cx); });
        break;
      case D::Remove:
        update([&](Models& m, auto& cx) { remove_model(m, alpha(), cx); });
        break;
      case D::Progress:
        threads_.send(step.thread, core_models::DownloadProgress{step.bytes});
        break;
      case D::Done:
        threads_.send(step.thread, core_models::DownloadDone{});
        break;
      case D::Fail:
        threads_.send(step.thread, core_models::DownloadFailed{step.text});
        break;
      case D::Cancelled:
        threads_.send(step.thread, core_models::DownloadCancelled{});
        break;
      case D::MakeFiles:
        // Both files appear without a look at the folder, so the state is expected to stay as it
        // was.
        put_verified(catalogue_.voice_activity, dir_);
        put_verified(alpha(), dir_);
        break;
    }
    // update has run the executor already, but send has not: without this the thread events would
    // still be waiting when the state is read.
    run();
    EXPECT_EQ(state(alpha()), step.state);
    EXPECT_EQ(threads_.started.size(), step.threads);
    // Compares whether the step notified, not how often, since one step may notify more than once.
    EXPECT_EQ(notified_ > before, step.notifies);
  }
  // Whatever the story, a download that is no longer under way has had its thread told to stop
  // or has ended by itself.
  if (state(alpha()).kind != Kind::Downloading) {
    // The flag is expected on every thread started, those that sent Done or Failed included: after
    // the first story both thread 0 and thread 1 must carry it.
    for (const auto& started : threads_.started) {
      EXPECT_TRUE(started.handle.cancel->load()) << started.file_id;
    }
  }
}

// Names the story in a failure message. It stands in the anonymous namespace because Story does,
// which is where googletest's lookup goes.
void PrintTo(const Story& story, std::ostream* out) { *out << story.name; }

// Parameter names may hold only letters, digits and underscores, so the index is used, as in
// story0, instead of the sentence in name.
INSTANTIATE_TEST_SUITE_P(Stories, ModelsStory, ::testing::ValuesIn(kStories),
                         [](const auto& info) { return "story" + std::to_string(info.index); });

TEST_F(ModelsState, ReadyNeedsBothVerifiedFiles) {
  EXPECT_EQ(state(alpha()), kMissing);
  put_verified(alpha(), dir_);
  look();
  EXPECT_EQ(state(alpha()), kMissing) << "the voice model is missing";
  put_verified(catalogue_.voice_activity, dir_);
  EXPECT_EQ(state(alpha()), kMissing) << "not looked at yet: the state touches no file";
  look();
  EXPECT_EQ(state(alpha()), kReady);
  // A file replaced after it was verified no longer counts, whatever its size.
  const fs::path file = core_models::final_path(alpha(), dir_);
  // The same size as before, so a check of the length alone would still accept the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(alpha().size, 'y');
  // Moves the time on by three seconds, as a rewrite within the file system's time resolution
  // could otherwise leave the old time in place and the change unseen.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
  look();
  EXPECT_EQ(state(alpha()), kMissing);
}

TEST_F(ModelsState, AFinishedDownloadIsReadyInTheNotificationThatEndsIt) {
  // Whoever waits for a download (a transcript about to start) reads the model's state in the
  // notification that ends the download, before the folder has been looked at again.
  std::vector<ModelState> heard;
  // Records the state as read inside each notification; reading it after run() would hide a wrong
  // state that lasted for one notification only.
  auto watcher = app_.observe(entity_->id(), [&](kit::App& app) {
    heard.push_back(model_state(app.read(*entity_), alpha()));
  });
  update([&](Models& m, auto& cx) { start_model_download(m, alpha(), cx); });
  // On disk before Done is sent, as a real download would leave it. This Done then starts the
  // speech file as thread 1.
  put_verified(catalogue_.voice_activity, dir_);
  threads_.send(0, core_models::DownloadDone{});
  run();
  put_verified(alpha(), dir_);
  threads_.send(1, core_models::DownloadDone{});
  run();
  // The first state that is no longer Downloading has to be kReady already: a brief kMissing
  // between the end of the download and the next look at the folder fails here, even if the last
  // state heard is right.
  const auto end = std::find_if(heard.begin(), heard.end(),
                                [](const ModelState& s) { return s.kind != Kind::Downloading; });
  ASSERT_NE(end, heard.end()) << "the download's end was never heard";
  EXPECT_EQ(*end, kReady);
  EXPECT_EQ(heard.back(), kReady);
}

TEST_F(ModelsState, RemovingAReadyModelKeepsTheVoiceModel) {
  put_verified(alpha(), dir_);
  put_verified(catalogue_.voice_activity, dir_);
  // The entity has not been told of the two files by look(), and alpha's file and stamp must go
  // all the same. The voice model serves beta as well, so it stays.
  update([&](Models& m, auto& cx) { remove_model(m, alpha(), cx); });
  EXPECT_EQ(state(alpha()), kMissing);
  EXPECT_FALSE(fs::exists(core_models::final_path(alpha(), dir_)));
  EXPECT_FALSE(fs::exists(core_models::stamp_path(alpha(), dir_)));
  EXPECT_TRUE(core_models::model_file_verified(catalogue_.voice_activity, dir_));
}

TEST_F(ModelsState, TwoModelsDownloadSideBySideAndEveryWatcherHearsOfIt) {
  int second_watcher = 0;
  // Subscribed before this test first runs the executor, so both counters are expected to agree at
  // the end.
  auto second = app_.observe(entity_->id(), [&](kit::App&) { ++second_watcher; });
  put_verified(catalogue_.voice_activity, dir_);
  look();
  // Both start in one update, so the order of the calls gives the numbers: thread 0 fetches alpha
  // and thread 1 fetches beta.
  update([&](Models& m, auto& cx) {
    start_model_download(m, alpha(), cx);
    start_model_download(m, beta(), cx);
  });
  threads_.send(1, core_models::DownloadProgress{150});
  run();
  EXPECT_EQ(state(alpha()), downloading(0, 100));
  EXPECT_EQ(state(beta()), downloading(150, 200));
  threads_.send(0, core_models::DownloadFailed{"gone"});
  run();
  EXPECT_EQ(state(alpha()), failed("gone"));
  // One model's failure leaves the other's progress as it was.
  EXPECT_EQ(state(beta()), downloading(150, 200));
  EXPECT_EQ(second_watcher, notified_);
  // At least one each for the start, the progress and the failure.
  EXPECT_GE(notified_, 3);
}

TEST_F(ModelsState, NoModelsFolderIsAFailureTheUserSees) {
  app_.update(*entity_, [](Models& m, kit::Context<Models>&) {
    // Works on a copy and then swaps the pointer, so the other dependencies stay as they were and
    // only the folder lookup fails.
    auto deps = std::make_shared<ModelsDeps>(*m.deps);
    deps->folder = [] {
      return std::expected<fs::path, core_models::ModelError>(std::unexpected(
          core_models::ModelError{core_models::ModelError::Kind::Setup, "no models folder", {}}));
    };
    m.deps = std::move(deps);
  });
  update([&](Models& m, auto& cx) { start_model_download(m, alpha(), cx); });
  EXPECT_EQ(state(alpha()), failed("no models folder"));
  // The folder is asked for before a thread is started, so a failure there leaves no download to
  // cancel.
  EXPECT_TRUE(threads_.started.empty());
}

// ---- a real download from a loopback server

std::string random_bytes(std::size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on each run, so the digests are the same too. The two files
  // use different seeds so that one cannot pass for the other.
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Gives the digest as hex text, the form that SpeechModel::sha256 is compared in.
std::string digest_of(std::string_view bytes) {
  core_models::Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish_hex();
}

TEST(ModelsDownload, FromALoopbackServerToReadyAndAgainAfterTheFileWasReplaced) {
  const std::string speech_bytes = random_bytes(400'000, 1);
  const std::string voice_bytes = random_bytes(30'000, 2);
  core_models::testing::RangeServer speech_server(speech_bytes);
  core_models::testing::RangeServer voice_server(voice_bytes);
  Catalogue catalogue;
  catalogue.speech = {
      record("alpha", speech_bytes.size(), speech_server.url(), digest_of(speech_bytes))};
  catalogue.voice_activity =
      record("vad", voice_bytes.size(), voice_server.url(), digest_of(voice_bytes));
  const fs::path dir = fresh_dir("loopback");

  kit::testing::FakeExecutor executor;
  kit::App app({.executor = executor});
  // No start_download is given here, so the entity's own download code runs against the two
  // servers.
  auto entity =
      install_models_entity(app, {.catalogue = &catalogue, .folder = [dir] { return dir; }});
  const SpeechModel& model = catalogue.speech[0];
  auto state = [&] { return model_state(app.read(entity), model); };
  // The bytes arrive on other threads while the executor moves only when it is run, so this
  // alternates between running and short sleeps. The limit of 20 seconds keeps a stuck download
  // from hanging the test; the state check that follows then fails.
  auto wait_while_downloading = [&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (state().kind == Kind::Downloading && std::chrono::steady_clock::now() < limit) {
      executor.run_until_idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  app.update(entity,
             [&](Models& m, kit::Context<Models>& cx) { start_model_download(m, model, cx); });
  // Known as soon as the download starts: 400,000 + 30,000 bytes, as neither file is on disk yet.
  EXPECT_EQ(state().total, speech_bytes.size() + voice_bytes.size());
  wait_while_downloading();
  ASSERT_EQ(state(), kReady);
  EXPECT_TRUE(fs::exists(core_models::stamp_path(model, dir)));

  // Someone replaces the file with bytes of the same size: not ready until verified again, and
  // the next download finds it damaged and fetches it anew.
  const fs::path file = core_models::final_path(model, dir);
  // Same length, other bytes: the stamp no longer fits the file, and the digest would not match
  // either.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(speech_bytes.size(), 'z');
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
  app.update(entity, [](Models& m, kit::Context<Models>& cx) { check_model_files(m, cx); });
  executor.run_until_idle();
  EXPECT_EQ(state(), kMissing);
  app.update(entity,
             [&](Models& m, kit::Context<Models>& cx) { start_model_download(m, model, cx); });
  EXPECT_EQ(state().total, speech_bytes.size()) << "the voice model stays verified";
  wait_while_downloading();
  EXPECT_EQ(state(), kReady);
  // Reads the file back, since kReady alone would not show that the 'z' bytes were replaced by the
  // server's.
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), speech_bytes);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvix_desktop::models
