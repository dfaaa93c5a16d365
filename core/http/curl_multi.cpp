/*
 * Drives libcurl from one thread fed through two mutex-guarded queues. Adding and cancelling
 * append to a queue and wake the poll; each round of the loop swaps both queues out, starts and
 * cancels transfers, lets libcurl work and collects what ended. The done event is set last, after
 * the results are in place, because the waiting task may read them from then on.
 */
#include "core/http/curl_multi.h"

#include "core/runtime/runtime.h"
#include "loaders/curl/curl_library.h"

namespace orvix_core::http {

Transfer::Transfer() : easy(curl_easy_init()) {}

Transfer::~Transfer() {
  // The handle goes first because it still points at the header list, which libcurl does not copy.
  if (easy != nullptr) curl_easy_cleanup(easy);
  if (header_list != nullptr) curl_slist_free_all(header_list);
}

std::expected<std::unique_ptr<CurlMulti>, std::string> CurlMulti::start(std::string thread_name) {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) {
    if (const auto& why = orvix_curl::library().load_error()) return std::unexpected(*why);
    return std::unexpected("could not create the HTTP client");
  }
  std::unique_ptr<CurlMulti> self(new CurlMulti(multi));
  try {
    // If the thread cannot be created, self is destroyed with nothing to join, hence the joinable
    // check in the destructor.
    self->thread_ =
        std::thread([raw = self.get(), name = std::move(thread_name)] { raw->run(name); });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("could not start the HTTP client: ") + e.what());
  }
  return self;
}

CurlMulti::~CurlMulti() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The flag is set before the wakeup so the roused loop sees it; the join must precede the
  // cleanup, as the loop uses multi_ until it returns.
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
  curl_multi_cleanup(multi_);
}

void CurlMulti::add(std::shared_ptr<Transfer> transfer) {
  bool stopping = false;
  {
    std::lock_guard lock(mutex_);
    stopping = stopping_;
    if (!stopping) incoming_.push_back(transfer);
  }
  // The loop may already have returned, so done is set here or the waiter would hang.
  if (stopping) {
    transfer->cancelled = true;
    transfer->done.set();
    return;
  }
  curl_multi_wakeup(multi_);
}

void CurlMulti::cancel(std::shared_ptr<Transfer> transfer) {
  {
    std::lock_guard lock(mutex_);
    cancelled_.push_back(std::move(transfer));
  }
  curl_multi_wakeup(multi_);
}

void CurlMulti::finish(CURL* easy, CURLcode code, bool cancelled) {
  const auto it = running_.find(easy);
  if (it == running_.end()) return;
  auto transfer = it->second;
  running_.erase(it);
  // Detached before done is set, since the waiter may then free the handle.
  curl_multi_remove_handle(multi_, easy);
  transfer->code = code;
  transfer->cancelled = cancelled;
  transfer->done.set();
}

void CurlMulti::run(std::string thread_name) {
  runtime::set_current_thread_name(thread_name);
  while (true) {
    std::vector<std::shared_ptr<Transfer>> incoming;
    std::vector<std::shared_ptr<Transfer>> cancelled;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      incoming.swap(incoming_);
      cancelled.swap(cancelled_);
      stopping = stopping_;
    }
    // Additions come before cancellations, so a transfer queued in both is found in running_ and
    // aborted there.
    for (auto& transfer : incoming) {
      if (curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
        transfer->code = CURLE_FAILED_INIT;
        transfer->done.set();
        continue;
      }
      running_.emplace(transfer->easy, transfer);
    }
    for (auto& transfer : cancelled) {
      if (running_.contains(transfer->easy)) {
        finish(transfer->easy, CURLE_ABORTED_BY_CALLBACK, true);
      } else if (!transfer->done.is_set()) {
        transfer->cancelled = true;  // cancelled before it was added
        transfer->done.set();
      }
    }
    if (stopping) {
      while (!running_.empty()) finish(running_.begin()->first, CURLE_ABORTED_BY_CALLBACK, true);
      return;
    }

    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result, false);
    }
    // Sleeps at most 1000 ms; socket activity or a wakeup ends it sooner.
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace orvix_core::http
