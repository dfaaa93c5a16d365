/*
 * Brings a model file to its final name, complete and checked. A retry loop runs attempts; each
 * looks for a file already in place, hashes what an earlier try left, fetches the rest through a
 * sink and then compares length and digest. The hasher and the byte count belong to the attempt
 * and are shared with the sink by reference, so one digest covers old and new bytes alike.
 * Renaming and removing both go through the registry's lock, and the verified stamp is written
 * after the rename.
 */
#include "core/models/model_download.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/models/block_writer.h"
#include "core/models/models_folder.h"
#include "core/models/models_log.h"
#include "core/models/verified_stamp.h"
#include "core/runtime/owned_fd.h"

namespace orvix_core::models {
namespace {

constexpr mode_t kModelFileMode = 0644;
constexpr std::chrono::milliseconds kSleepStep{100};

ModelError cancelled_error(bool removed) {
  return ModelError{
      ModelError::Kind::Cancelled, removed ? "the model was removed" : "cancelled", {}};
}

// Hashes what the partial file holds. A file that cannot be opened is an empty start; one
// longer than the model cannot be continued and is not read.
std::expected<std::uint64_t, ModelError> rehash_partial(const std::filesystem::path& partial,
                                                        std::uint64_t model_size, Sha256& hasher) {
  // Non-blocking, so a FIFO under this name does not hang the open, and a terminal does not become
  // the controlling one. The check on the open descriptor below then refuses whatever is not a
  // regular file.
  runtime::OwnedFd fd(::open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return 0;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::unexpected(
        ModelError{.kind = ModelError::Kind::File,
                   .message = fmt::format("{} is not a regular file", partial.string())});
  }
  // Returning 0 means starting over: no range is asked for, and a successful answer truncates the
  // file.
  if (static_cast<std::uint64_t>(info.st_size) > model_size) return 0;
  std::vector<char> block(kRehashBlock);
  std::uint64_t have = 0;
  while (true) {
    const ssize_t got = ::read(fd.get(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(
          system_error(ModelError::Kind::File, fmt::format("reading {}", partial.string()), errno));
    }
    if (got == 0) break;
    hasher.update({block.data(), static_cast<std::size_t>(got)});
    have += static_cast<std::uint64_t>(got);
    // The file may have grown since its size was taken. The hasher has been fed by now, so the
    // caller must reset it when it gets 0.
    if (have > model_size) return 0;
  }
  return have;
}

// Receives one answer into the partial file.
class PartialFileSink final : public ResponseSink {
 public:
  PartialFileSink(const SpeechModel& model, const std::filesystem::path& partial, Sha256& hasher,
                  std::uint64_t& have, const std::atomic<bool>& cancel,
                  DownloadRegistry::Claim& claim, DownloadChannel& events, const DownloadDeps& deps)
      : model_(model),
        partial_(partial),
        hasher_(hasher),
        have_(have),
        cancel_(cancel),
        claim_(claim),
        events_(events),
        deps_(deps) {}

  Next on_status(int status) override {
    // Checked before the partial file is opened: a cancelled download must not truncate it.
    if (stop_requested()) return fail(cancelled_error(claim_.removed()));
    // With 1000 bytes at hand the request asks for the rest from byte 1000. A 206 appends to them;
    // a 200 means the server sends the whole file, so the count, the hasher and the file all begin
    // again at zero.
    auto use = use_of_answer(status, have_);
    if (!use) return fail(std::move(use.error()));
    // Non-blocking open: a FIFO in the partial file's place fails here instead of waiting.
    int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (*use == AnswerUse::Append) {
      flags |= O_APPEND;
    } else {
      // The hasher may be replaced here because the writer, which uses it on another thread, does
      // not exist yet.
      hasher_ = Sha256();
      have_ = 0;
      flags |= O_CREAT | O_TRUNC;
    }
    file_.reset(::open(partial_.c_str(), flags, kModelFileMode));
    if (file_.get() < 0) {
      return fail(system_error(ModelError::Kind::File, fmt::format("opening {}", partial_.string()),
                               errno));
    }
    // Created only once the file is open, as it keeps the descriptor. From here until it has
    // finished, the hasher belongs to the writer's thread.
    writer_.emplace(file_.get(), hasher_);
    report_progress();
    return Next::Continue;
  }

  Next on_body(std::span<const char> piece) override {
    if (stop_requested()) return fail(cancelled_error(claim_.removed()));
    if (!writer_) return fail(write_error(EBADF));  // a body before its status
    // Written and hashed on the writer's thread while the next piece arrives.
    if (!writer_->append(piece)) return fail(write_error(writer_->finish()));
    body_since_idle_ = true;
    have_ += piece.size();
    // Stops a server that sends too much. Blocks already queued are still written when the sink
    // goes, and a later attempt finds the partial file too long and starts over.
    if (have_ > model_.size) {
      return fail(ModelError{ModelError::Kind::Verify, "the file is bigger than it should be", {}});
    }
    // Limits how often the receiver is told; the time counts from the last report, the first being
    // the one made when the file was opened.
    if (deps_.now() - last_progress_ >= kProgressInterval) report_progress();
    return Next::Continue;
  }

  Next on_idle() override {
    if (stop_requested()) return fail(cancelled_error(claim_.removed()));
    // Nothing came since the last poll: the transfer waits, and what came goes to the file.
    if (writer_ && !body_since_idle_) writer_->flush();
    body_since_idle_ = false;
    return Next::Continue;
  }

  // Writes what is still queued and closes the partial file after the body ended. The file
  // reaches the disk before it is renamed into place and stamped as verified: otherwise a
  // crash could leave a stamped file with lost contents.
  std::expected<void, ModelError> close() {
    if (writer_) {
      // The writer must end before the sync below, or blocks still queued would miss it. Its end
      // also hands the hasher back to this thread for the digest.
      if (const int failed = writer_->finish(); failed != 0) {
        return std::unexpected(write_error(failed));
      }
    }
    if (file_.get() >= 0 && (::fsync(file_.get()) != 0 || file_.close() != 0)) {
      return std::unexpected(write_error(errno));
    }
    return {};
  }

  void report_progress() {
    events_.send(DownloadProgress{have_});
    last_progress_ = deps_.now();
  }

  std::optional<ModelError>& error() { return error_; }

 private:
  // A removal stops the transfer just as a cancel does; only the message differs.
  bool stop_requested() const { return cancel_.load() || claim_.removed(); }

  ModelError write_error(int failed) const {
    return system_error(ModelError::Kind::File, fmt::format("writing {}", partial_.string()),
                        failed);
  }

  Next fail(ModelError error) {
    // The first error is kept, since it is the cause and later ones may only follow from it.
    if (!error_) error_ = std::move(error);
    return Next::Stop;
  }

  const SpeechModel& model_;
  const std::filesystem::path& partial_;
  Sha256& hasher_;
  // The attempt's own counter, which it compares with the model's size after the transfer. It
  // grows as pieces are queued.
  std::uint64_t& have_;
  const std::atomic<bool>& cancel_;
  DownloadRegistry::Claim& claim_;
  DownloadChannel& events_;
  const DownloadDeps& deps_;
  runtime::OwnedFd file_;
  // Declared after the file: gone (its queue written) before the file closes.
  std::optional<BlockWriter> writer_;
  bool body_since_idle_ = false;
  std::chrono::steady_clock::time_point last_progress_{};
  std::optional<ModelError> error_;
};

// Only a transport that could not start is a Setup error; the other kinds all become Network, with
// the transport's text kept as detail.
ModelError from_transport(const TransportError& error) {
  if (error.kind == TransportError::Kind::Setup) {
    return ModelError{ModelError::Kind::Setup, "the download could not start", {error.message}};
  }
  return ModelError{ModelError::Kind::Network, "the download broke off", {error.message}};
}

std::expected<std::filesystem::path, ModelError> attempt(
    const std::filesystem::path& folder, const SpeechModel& model, const std::atomic<bool>& cancel,
    DownloadRegistry::Claim& claim, DownloadChannel& events, const DownloadDeps& deps) {
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) {
    return std::unexpected(ModelError{
        ModelError::Kind::File, fmt::format("creating {}", folder.string()), {created.message()}});
  }
  const std::filesystem::path final_file = final_path(model, folder);
  // A complete file counts only with its stamp; one replaced since is hashed again here, and a
  // damaged one is deleted and downloaded anew.
  if (model_file_present(model, folder)) {
    if (model_file_verified(model, folder)) return final_file;
    // Three outcomes: an error ends the attempt, true means the file is good, and false goes on to
    // a fresh download.
    auto checked = verify_present_file(model, folder);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (*checked) return final_file;
  }
  const std::filesystem::path partial = partial_path(model, folder);

  Sha256 hasher;
  auto rehashed = rehash_partial(partial, model.size, hasher);
  if (!rehashed) return std::unexpected(std::move(rehashed.error()));
  std::uint64_t have = *rehashed;
  // Zero can also come back after some bytes were hashed, when the file grew past the model's size
  // while being read; those bytes must not count.
  if (have == 0) hasher = Sha256();
  // An earlier try may have received everything without getting as far as the rename. No request
  // is made then, as there is no byte left to ask for.
  if (have == model.size) return finish_model_download(hasher, model, partial, final_file, claim);

  PartialFileSink sink(model, partial, hasher, have, cancel, claim, events, deps);
  DownloadRequest request{model.url, have > 0 ? std::optional(have) : std::nullopt};
  const std::optional<TransportError> transport_error = deps.transport.get(request, sink);
  // Asked first, because a transfer the sink stopped comes back from the transport without an
  // error.
  if (sink.error()) return std::unexpected(std::move(*sink.error()));
  if (transport_error) return std::unexpected(from_transport(*transport_error));
  if (auto closed = sink.close(); !closed) return std::unexpected(std::move(closed.error()));
  // A transfer can end normally and still be short, for instance when the server holds a smaller
  // file. The partial file stays, so its bytes can be used again.
  if (have != model.size) {
    return std::unexpected(
        ModelError{ModelError::Kind::Verify,
                   fmt::format("the download stopped at {} of {} bytes", have, model.size),
                   {}});
  }
  // The interval may have held back the last report; this one shows the full size before the file
  // is finished.
  sink.report_progress();
  return finish_model_download(hasher, model, partial, final_file, claim);
}

}  // namespace

std::expected<AnswerUse, ModelError> use_of_answer(int status, std::uint64_t have) {
  // A 206 with nothing at hand falls through to the next line and restarts, since there is nothing
  // to append to.
  if (status == 206 && have > 0) return AnswerUse::Append;
  if (status >= 200 && status < 300) return AnswerUse::Restart;
  const std::string message = fmt::format("the server answered with status {}", status);
  // A 503 is classed with the network failures, whereas a 404 or a redirect status that ends up
  // here is a refusal.
  if (status >= 500 && status < 600)
    return std::unexpected(ModelError{ModelError::Kind::Network, message, {}});
  return std::unexpected(ModelError{ModelError::Kind::Refused, message, {}});
}

std::expected<std::filesystem::path, ModelError> download_model_file(
    const std::filesystem::path& folder, const SpeechModel& model, const std::atomic<bool>& cancel,
    DownloadRegistry::Claim& claim, DownloadChannel& events, const DownloadDeps& deps) {
  if (!model.installed.empty()) {
    // The program's own file is never fetched: it is there, or the installation lacks it.
    if (model_file_verified(model, folder)) return model.installed;
    return std::unexpected(ModelError{
        ModelError::Kind::Setup,
        fmt::format("{} is not installed: reinstall orvix-desktop", model.name), {}});
  }
  // Each round begins again from the partial file, so a transfer that broke off at 600 of 1000
  // bytes goes on from byte 600 if the server allows it.
  for (int number = 1;; ++number) {
    auto result = attempt(folder, model, cancel, claim, events, deps);
    if (result) return result;
    const ModelError& error = result.error();
    // Besides running out of attempts, a cancel, a removal or an error of another kind ends the
    // loop with that attempt's result.
    if (number >= kMaxDownloadAttempts || cancel.load() || claim.removed() || !error.is_network()) {
      return result;
    }
    models_log()->warn("downloading {} (attempt {}): {}", model.file, number, error.text());
    // Two seconds after the first failure, four after the second. The wait is cut into steps of
    // 100 ms so that a cancel is noticed within one step.
    const std::chrono::milliseconds wait = std::chrono::seconds(2 * number);
    for (std::chrono::milliseconds waited{0}; waited < wait && !cancel.load();
         waited += kSleepStep) {
      deps.sleep(std::min(kSleepStep, wait - waited));
    }
  }
}

std::expected<std::filesystem::path, ModelError> finish_model_download(
    Sha256& hasher, const SpeechModel& model, const std::filesystem::path& partial,
    const std::filesystem::path& final_file, DownloadRegistry::Claim& claim) {
  const std::string digest = hasher.finish_hex();
  // A complete but wrong partial file has to go: the next attempt would find it at full length,
  // skip the request and fail on the same digest again.
  if (digest != model.sha256) {
    ::unlink(partial.c_str());
    return std::unexpected(
        ModelError{ModelError::Kind::Verify,
                   fmt::format("the file is damaged (checksum {}); try again", digest),
                   {}});
  }
  int rename_error = 0;
  // The step returns nothing, so a failed rename is carried out through the variable. The result
  // only says whether the step ran, which is why both are tested.
  const bool finished = claim.finish_unless_removed([&] {
    if (::rename(partial.c_str(), final_file.c_str()) != 0) rename_error = errno;
  });
  if (!finished) return std::unexpected(cancelled_error(true));
  if (rename_error != 0) {
    return std::unexpected(system_error(
        ModelError::Kind::File, fmt::format("renaming {}", partial.string()), rename_error));
  }
  // The stamp comes after the rename. If the program ends in between, the file lies there
  // unstamped and the next attempt hashes it again. A stamp that cannot be written is reported as
  // an error although the file is in place.
  if (auto stamped = write_verified_stamp(model, final_file.parent_path(), digest); !stamped) {
    return std::unexpected(std::move(stamped.error()));
  }
  return final_file;
}

std::expected<void, ModelError> remove_model_file(const SpeechModel& model,
                                                  const std::filesystem::path& folder,
                                                  DownloadRegistry& registry) {
  if (!model.installed.empty()) return {};  // the package's file stays
  int remove_error = 0;
  // All deletions run under the registry's lock after a running download has been marked, so that
  // download can no longer rename its partial file into place.
  registry.remove_files(model.file, [&] {
    ::unlink(partial_path(model, folder).c_str());
    ::unlink(stamp_path(model, folder).c_str());
    // A file that is already gone counts as removed. Only this deletion can fail the call; a
    // partial file or stamp that cannot be deleted is passed over.
    if (::unlink(final_path(model, folder).c_str()) != 0 && errno != ENOENT) remove_error = errno;
  });
  if (remove_error != 0) {
    return std::unexpected(
        system_error(ModelError::Kind::File, fmt::format("removing {}", model.file), remove_error));
  }
  return {};
}

}  // namespace orvix_core::models
