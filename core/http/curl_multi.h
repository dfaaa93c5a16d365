// CurlMulti: one libcurl multi handle driven by one thread of its own. Transfers are handed in
// from any thread; the thread adds them, runs them together over the multi handle's connection
// pool, and sets each transfer's `done` event when it ends or is cancelled.
//
// Ownership: owned by its HttpClient. Destruction cancels what is still running and joins the
// thread. Everything in a Transfer except `done` belongs to the curl thread while the transfer
// is running, and to the awaiting task before and after.
#pragma once

#include <curl/curl.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/http/http_client.h"
#include "core/runtime/event.h"

namespace orvix_core::http {

struct Transfer {
  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string request_body;
  size_t max_answer_bytes = kMaxAnswerBytes;

  // Results, written by the curl thread before `done` is set.
  std::string answer;
  std::vector<Header> answer_headers;
  bool too_large = false;
  bool cancelled = false;
  CURLcode code = CURLE_OK;
  std::array<char, CURL_ERROR_SIZE> error{};

  runtime::Event done;
};

class CurlMulti {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<CurlMulti>, std::string> start(
      std::string thread_name);
  ~CurlMulti();

  void add(std::shared_ptr<Transfer> transfer);
  void cancel(std::shared_ptr<Transfer> transfer);

 private:
  explicit CurlMulti(CURLM* multi) : multi_(multi) {}
  void run(std::string thread_name);
  void finish(CURL* easy, CURLcode code, bool cancelled);

  CURLM* const multi_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Transfer>> incoming_;     // guarded by mutex_
  std::vector<std::shared_ptr<Transfer>> cancelled_;    // guarded by mutex_
  bool stopping_ = false;                               // guarded by mutex_
  std::map<CURL*, std::shared_ptr<Transfer>> running_;  // curl thread only
  std::thread thread_;
};

}  // namespace orvix_core::http
