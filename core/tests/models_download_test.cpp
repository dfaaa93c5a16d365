#include "core/models/model_download.h"
#include "core/models/model_download_thread.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/models/curl_download_transport.h"
#include "core/models/models_folder.h"
#include "core/models/testing/range_server.h"
#include "core/models/verified_stamp.h"

namespace orvix_core::models {
namespace {

namespace fs = std::filesystem;
using testing::RangeServer;

std::string random_bytes(std::size_t size) {
  std::mt19937 random(42);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

std::string digest_of(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish_hex();
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What one download sent, in order.
struct Outcome {
  std::vector<std::uint64_t> progress;
  DownloadEvent last;
};

class ModelDownload : public ::testing::Test {
 protected:
  ModelDownload() : content_(random_bytes(300'000)), server_(content_) {
    dir_ = fs::temp_directory_path() /
           ("orvix-download-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    model_.id = "test-model";
    model_.file = "test-model.gguf";
    model_.url = server_.url();
    model_.sha256 = digest_of(content_);
    model_.size = content_.size();
    deps_.sleep = [this](std::chrono::milliseconds d) { slept_ += d; };
    deps_.registry = registry_;
  }
  ~ModelDownload() override { fs::remove_all(dir_); }

  // Runs one download on this thread and collects what it sent.
  Outcome run() {
    DownloadChannel events;
    std::atomic<bool> cancel{false};
    run_model_download_thread(model_, dir_, events, cancel, deps_);
    return collect(events);
  }

  static Outcome collect(DownloadChannel& events) {
    Outcome outcome;
    while (true) {
      DownloadEvent event = events.receive();
      if (auto* p = std::get_if<DownloadProgress>(&event)) {
        outcome.progress.push_back(p->bytes_on_disk);
        continue;
      }
      outcome.last = std::move(event);
      return outcome;
    }
  }

  fs::path final_file() const { return dir_ / model_.file; }
  fs::path partial() const { return dir_ / (model_.file + ".part"); }
  void put_partial(std::string_view bytes) {
    fs::create_directories(dir_);
    put(partial(), bytes);
  }

  const std::string content_;
  RangeServer server_;
  fs::path dir_;
  SpeechModel model_;
  std::shared_ptr<DownloadRegistry> registry_ = std::make_shared<DownloadRegistry>();
  DownloadThreadDeps deps_;
  std::chrono::milliseconds slept_{0};
};

bool monotonic(const std::vector<std::uint64_t>& values) {
  return std::is_sorted(values.begin(), values.end());
}

// The next event of `events`, received on a thread of its own: none when it has not come within
// `limit`, so that a receive that blocks fails the test instead of hanging it. The thread of a
// receive that never returns is left behind, holding the channel.
std::optional<DownloadEvent> receive_within(std::shared_ptr<DownloadChannel> events,
                                            std::chrono::seconds limit) {
  auto received = std::make_shared<std::promise<DownloadEvent>>();
  std::future<DownloadEvent> next = received->get_future();
  std::thread([events = std::move(events), received] {
    received->set_value(events->receive());
  }).detach();
  if (next.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return next.get();
}

TEST_F(ModelDownload, FreshDownloadIsVerifiedAndRenamed) {
  Outcome outcome = run();
  ASSERT_EQ(outcome.last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_EQ(slurp(final_file()), content_);
  EXPECT_FALSE(fs::exists(partial()));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_FALSE(server_.requests()[0].range.has_value());
  ASSERT_FALSE(outcome.progress.empty());
  EXPECT_EQ(outcome.progress.front(), 0u);
  EXPECT_EQ(outcome.progress.back(), content_.size());
  EXPECT_TRUE(monotonic(outcome.progress));
}

TEST_F(ModelDownload, ResumesAfterACutWithARangeRequest) {
  server_.cut_after(100'000);
  Outcome outcome = run();
  ASSERT_EQ(outcome.last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_EQ(slurp(final_file()), content_);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "bytes=100000-");
  EXPECT_EQ(slept_, std::chrono::seconds(2));
  EXPECT_TRUE(monotonic(outcome.progress));
  EXPECT_EQ(outcome.progress.back(), content_.size());
}

TEST_F(ModelDownload, ResumesWhatAnEarlierRunLeft) {
  put_partial(content_.substr(0, 123'456));
  Outcome outcome = run();
  ASSERT_EQ(outcome.last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_EQ(slurp(final_file()), content_);
  EXPECT_EQ(server_.requests().at(0).range, "bytes=123456-");
  EXPECT_EQ(outcome.progress.front(), 123'456u);
}

TEST_F(ModelDownload, A200AnswerToARangeRequestStartsTheFileOver) {
  put_partial(std::string(50'000, 'x'));  // bytes that are not the file's
  server_.set_range_status(200);
  Outcome outcome = run();
  ASSERT_EQ(outcome.last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_EQ(slurp(final_file()), content_);
  EXPECT_EQ(outcome.progress.front(), 0u);
}

TEST_F(ModelDownload, ErrorAnswersOnResumeKeepThePartialFile) {
  const std::string kept = content_.substr(0, 80'000);
  struct Row {
    int status;
    std::size_t requests;  // 5xx answers are tried again
    std::string text;
  };
  const Row rows[] = {
      {404, 1, "the server answered with status 404"},
      {416, 1, "the server answered with status 416"},
      {500, 3, std::string(kNetworkDroppedText)},
  };
  std::size_t seen = 0;
  for (const Row& row : rows) {
    put_partial(kept);
    server_.set_status(row.status);
    Outcome outcome = run();
    EXPECT_EQ(outcome.last, DownloadEvent(DownloadFailed{row.text})) << row.status;
    EXPECT_EQ(slurp(partial()), kept) << row.status;
    EXPECT_FALSE(fs::exists(final_file()));
    const auto requests = server_.requests();
    EXPECT_EQ(requests.size() - seen, row.requests) << row.status;
    EXPECT_EQ(requests.back().range, "bytes=80000-");
    seen = requests.size();
  }
}

TEST_F(ModelDownload, AnErrorAnswerToAFreshRequestWritesNothing) {
  server_.set_status(404);
  Outcome outcome = run();
  EXPECT_EQ(outcome.last, DownloadEvent(DownloadFailed{"the server answered with status 404"}));
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_TRUE(outcome.progress.empty());
}

TEST_F(ModelDownload, ThreeNetworkFailuresKeepEverythingReceived) {
  server_.cut_after(10'000, 3);
  Outcome outcome = run();
  EXPECT_EQ(outcome.last, DownloadEvent(DownloadFailed{std::string(kNetworkDroppedText)}));
  EXPECT_EQ(slept_, std::chrono::seconds(6));
  EXPECT_EQ(slurp(partial()), content_.substr(0, 30'000));
  EXPECT_TRUE(monotonic(outcome.progress));
}

TEST_F(ModelDownload, WrongDigestDeletesThePartialFile) {
  model_.sha256 = std::string(64, '0');
  Outcome outcome = run();
  EXPECT_EQ(outcome.last, DownloadEvent(DownloadFailed{"the file is damaged (checksum " +
                                                       digest_of(content_) + "); try again"}));
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(final_file()));
}

TEST_F(ModelDownload, WrongSizeFailsEitherWay) {
  model_.size = content_.size() + 10;
  EXPECT_EQ(run().last, DownloadEvent(DownloadFailed{"the download stopped at 300000 of 300010 "
                                                     "bytes"}));
  EXPECT_EQ(slurp(partial()), content_);

  fs::remove_all(dir_);
  model_.size = content_.size() - 10;
  EXPECT_EQ(run().last, DownloadEvent(DownloadFailed{"the file is bigger than it should be"}));
  EXPECT_FALSE(fs::exists(final_file()));
}

TEST_F(ModelDownload, WhatIsAlreadyThereNeedsNoRequest) {
  fs::create_directories(dir_);
  put(final_file(), content_);
  Outcome present = run();
  EXPECT_EQ(present.last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_TRUE(present.progress.empty());

  fs::remove(final_file());
  put_partial(content_);  // complete, not yet verified
  EXPECT_EQ(run().last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(slurp(final_file()), content_);
}

TEST_F(ModelDownload, AFifoInPlaceOfThePartialFileFailsWithoutWaiting) {
  // Opening a FIFO that nobody writes to would hold the download thread forever.
  fs::create_directories(dir_);
  ASSERT_EQ(::mkfifo(partial().c_str(), 0600), 0);
  EXPECT_EQ(run().last,
            DownloadEvent(DownloadFailed{partial().string() + " is not a regular file"}));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(fs::is_fifo(partial())) << "what is not ours is left alone";
}

TEST_F(ModelDownload, AFifoNamedLikeTheStampIsNoStampAndNeverWaits) {
  fs::create_directories(dir_);
  put(final_file(), content_);
  ASSERT_EQ(::mkfifo(stamp_path(model_, dir_).c_str(), 0600), 0);
  auto checked = std::async(std::launch::async, [&] { return model_file_verified(model_, dir_); });
  const bool ended = checked.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (!ended) {
    // Let the stuck reader go (a writer that closes at once), so that the test can end.
    const int writer = ::open(stamp_path(model_, dir_).c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  ASSERT_TRUE(ended) << "reading the stamp waited for a writer";
  EXPECT_FALSE(checked.get());
  EXPECT_TRUE(fs::is_fifo(stamp_path(model_, dir_))) << "what is not ours is left alone";
}

TEST_F(ModelDownload, AnOverlongPartialFileIsDownloadedFromTheStart) {
  put_partial(content_ + "extra");
  EXPECT_EQ(run().last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_FALSE(server_.requests().at(0).range.has_value());
}

TEST_F(ModelDownload, FollowsARedirect) {
  model_.url = server_.url("/redirect");
  EXPECT_EQ(run().last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(ModelDownload, CancelKeepsWhatCame) {
  server_.hold_after(100'000);
  DownloadHandle handle = start_model_download_thread(model_, dir_, deps_);
  ASSERT_TRUE(server_.wait_for_requests(1));
  // Wait until the bytes before the hold reached the partial file.
  for (int i = 0; i < 2000; ++i) {
    std::error_code error;
    const auto size = fs::file_size(partial(), error);
    if (!error && size >= 100'000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  handle.cancel->store(true);
  server_.release();
  Outcome outcome = collect(*handle.events);
  EXPECT_EQ(outcome.last, DownloadEvent(DownloadCancelled{}));
  EXPECT_GE(fs::file_size(partial()), 100'000u);
  EXPECT_FALSE(fs::exists(final_file()));
}

TEST_F(ModelDownload, AReceiveAfterTheReceiverLetGoIsCancelledWhileTheThreadRuns) {
  server_.hold_after(100'000);
  DownloadHandle handle = start_model_download_thread(model_, dir_, deps_);
  ASSERT_TRUE(server_.wait_for_requests(1));
  // The receiver lets go mid-download, with progress queued and the thread still in its
  // transfer: a receive after that is Cancelled at once, every time, and never a queued event.
  handle.events->close();
  for (int i = 0; i < 2; ++i) {
    const std::optional<DownloadEvent> event =
        receive_within(handle.events, std::chrono::seconds(10));
    ASSERT_TRUE(event.has_value()) << "receive " << i << " after close() blocked";
    EXPECT_EQ(*event, DownloadEvent(DownloadCancelled{}));
  }
  // The thread still ends and lets go of the file: the next download of it finishes.
  handle.cancel->store(true);
  server_.release();
  DownloadHandle next = start_model_download_thread(model_, dir_, deps_);
  std::optional<DownloadEvent> event;
  do {
    event = receive_within(next.events, std::chrono::seconds(30));
    ASSERT_TRUE(event.has_value()) << "the next download never ended";
  } while (std::holds_alternative<DownloadProgress>(*event));
  EXPECT_EQ(*event, DownloadEvent(DownloadDone{final_file()}));
}

TEST_F(ModelDownload, ACancelBeforeTheAnswerLeavesThePartialFileAlone) {
  const std::string kept = content_.substr(0, 70'000);
  put_partial(kept);
  server_.set_range_status(200);  // would start the file over
  DownloadChannel events;
  std::atomic<bool> cancel{true};
  run_model_download_thread(model_, dir_, events, cancel, deps_);
  EXPECT_EQ(collect(events).last, DownloadEvent(DownloadCancelled{}));
  EXPECT_EQ(slurp(partial()), kept);
}

TEST_F(ModelDownload, TwoRequestsForOneFileDownloadItOnce) {
  server_.hold_after(1000);
  DownloadHandle first = start_model_download_thread(model_, dir_, deps_);
  ASSERT_TRUE(server_.wait_for_requests(1));
  DownloadHandle second = start_model_download_thread(model_, dir_, deps_);
  // The second waits for the first; a cancelled third gives up without a request.
  DownloadHandle third = start_model_download_thread(model_, dir_, deps_);
  third.cancel->store(true);
  EXPECT_EQ(collect(*third.events).last, DownloadEvent(DownloadCancelled{}));
  server_.release();
  EXPECT_EQ(collect(*first.events).last, DownloadEvent(DownloadDone{final_file()}));
  Outcome later = collect(*second.events);
  EXPECT_EQ(later.last, DownloadEvent(DownloadDone{final_file()}));
  EXPECT_TRUE(later.progress.empty());
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ModelDownload, RemovingTheModelWhileItDownloadsLeavesNothing) {
  server_.hold_after(1000);
  DownloadHandle handle = start_model_download_thread(model_, dir_, deps_);
  ASSERT_TRUE(server_.wait_for_requests(1));
  ASSERT_TRUE(remove_model_file(model_, dir_, *registry_).has_value());
  server_.release();
  EXPECT_EQ(collect(*handle.events).last, DownloadEvent(DownloadCancelled{}));
  EXPECT_FALSE(model_file_present(model_, dir_));
  EXPECT_FALSE(fs::exists(final_file()));
  // Removing what is not there is no error.
  EXPECT_TRUE(remove_model_file(model_, dir_, *registry_).has_value());
}

TEST(AnswerUse, OnlyA206ContinuesAPartialFile) {
  EXPECT_EQ(use_of_answer(206, 10), AnswerUse::Append);
  EXPECT_EQ(use_of_answer(206, 0), AnswerUse::Restart);
  EXPECT_EQ(use_of_answer(200, 10), AnswerUse::Restart);
  EXPECT_EQ(use_of_answer(500, 10).error().kind, ModelError::Kind::Network);
  EXPECT_EQ(use_of_answer(503, 0).error().kind, ModelError::Kind::Network);
  EXPECT_EQ(use_of_answer(416, 10).error().kind, ModelError::Kind::Refused);
  EXPECT_EQ(use_of_answer(302, 0).error().kind, ModelError::Kind::Refused);
}

}  // namespace
}  // namespace orvix_core::models
