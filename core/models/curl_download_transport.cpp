/*
 * Fetches one address through libcurl and feeds the answer to a sink. Redirects are followed by
 * hand: each round of the loop checks the address, makes a new handle and performs one request, so
 * every hop meets the same address rule. The callbacks share a per-request state that records
 * whether the status was delivered, whether the body belongs to a redirect and whether the sink
 * stopped. After the request, that state is looked at before libcurl's own result code.
 */
#include "core/models/curl_download_transport.h"

#include "core/http/origins.h"
#include "platform/tls/trust_store.h"

#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

namespace orvix_core::models {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kSilenceTimeoutSeconds = 30;
constexpr int kMaxRedirects = 10;

// Global initialisation must come before the first handle, and download threads may arrive
// together; the others wait until the first has finished it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// One transfer's state, shared with libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  ResponseSink* sink = nullptr;
  bool redirecting = false;  // the answer is a redirect: its body is dropped
  // Set before the sink is called, so the sink gets one status however many pieces follow.
  bool status_given = false;
  // Tells an abort the sink asked for from a real failure, since libcurl returns an error code for
  // both.
  bool stopped = false;
};

long response_code(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// libcurl names a redirect target only when the answer had a Location, so a 304 without one counts
// as a final answer.
bool is_redirect(CURL* easy) {
  const long code = response_code(easy);
  char* location = nullptr;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
  return code >= 300 && code < 400 && location != nullptr;
}

bool give_status(Transfer& t) {
  t.status_given = true;
  if (t.sink->on_status(static_cast<int>(response_code(t.easy))) == ResponseSink::Next::Stop) {
    t.stopped = true;
  }
  return !t.stopped;
}

// The status is delivered with the first piece of the body, when the response code is known.
// Returning fewer bytes than were given makes libcurl abort, which is how a Stop takes effect; a
// redirect's body is reported as consumed so that its request ends normally.
size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (!t.status_given && !t.redirecting) {
    if (is_redirect(t.easy)) {
      t.redirecting = true;
    } else if (!give_status(t)) {
      return 0;
    }
  }
  if (t.redirecting) return bytes;
  if (t.sink->on_body({data, bytes}) == ResponseSink::Next::Stop) {
    t.stopped = true;
    return 0;
  }
  return bytes;
}

// libcurl calls this during the whole transfer, also while no data comes, so a cancel is noticed
// on a silent connection. A non-zero result aborts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.sink->on_idle() == ResponseSink::Next::Stop) {
    t.stopped = true;
    return 1;
  }
  return 0;
}

// Prefers the detailed text in the error buffer and falls back to the general one when it is
// empty. A failed certificate check is grouped under Setup, not Connect, and codes not listed
// count as Transit.
TransportError classify(CURLcode code, const char* detail) {
  std::string message = detail != nullptr && detail[0] != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
      return {TransportError::Kind::Connect, std::move(message)};
    case CURLE_OPERATION_TIMEDOUT:
      return {TransportError::Kind::Timeout, std::move(message)};
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
      return {TransportError::Kind::Body, std::move(message)};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_PEER_FAILED_VERIFICATION:
      return {TransportError::Kind::Setup, std::move(message)};
    default:
      return {TransportError::Kind::Transit, std::move(message)};
  }
}

}  // namespace

bool download_url_allowed(std::string_view url) { return http::is_allowed_service_url(url); }

std::optional<TransportError> CurlDownloadTransport::get(const DownloadRequest& request,
                                                         ResponseSink& sink) {
  init_curl_once();
  std::string url = request.url;
  for (int redirects = 0;; ++redirects) {
    // Inside the loop, so a redirect from https to a plain http address elsewhere is refused
    // before any request goes out.
    if (!download_url_allowed(url)) {
      return TransportError{TransportError::Kind::Setup,
                            "only https addresses can be downloaded from"};
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return TransportError{TransportError::Kind::Setup, "cannot start an http client"};
    Transfer transfer{easy.get(), &sink};
    char detail[CURL_ERROR_SIZE] = {};
    // An offset of 1000 gives "1000-", everything from byte 1000 on. It is built anew for each
    // hop, so the address finally reached gets the range as well.
    const std::string range =
        request.range_from ? std::to_string(*request.range_from) + "-" : std::string();

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Following is left to the loop: libcurl would otherwise go to the next address without the
    // check above.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which does not work well with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Only a transfer under 1 byte per second for the whole silence time is given up; a slow one
    // that keeps moving goes on.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kSilenceTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this the idle poll would never run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    if (!range.empty()) curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    // The certificate authorities the system and its variables trust, as for the service.
    const auto trust = orvix_tls::system_trust_store();
    curl_easy_setopt(e, CURLOPT_CAINFO, trust.file.empty() ? nullptr : trust.file.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, trust.folder.empty() ? nullptr : trust.folder.c_str());

    const CURLcode code = curl_easy_perform(e);
    // Must come before the code is looked at: a stop shows up there as a write error or an aborted
    // callback, yet counts as success.
    if (transfer.stopped) return std::nullopt;
    if (code != CURLE_OK) return classify(code, detail);
    // The second half catches a redirect without a body, for which the write callback never ran.
    if (transfer.redirecting || (!transfer.status_given && is_redirect(e))) {
      // Ten redirects are followed, so at most eleven requests are made.
      if (redirects >= kMaxRedirects) {
        return TransportError{TransportError::Kind::Transit, "too many redirects"};
      }
      char* location = nullptr;
      curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
      // The copy is needed because the text belongs to the handle, which is destroyed before the
      // next round.
      url = location;
      continue;
    }
    // An answer with an empty body never reached the write callback, so its status is delivered
    // here. A Stop changes nothing any more.
    if (!transfer.status_given) give_status(transfer);
    return std::nullopt;
  }
}

}  // namespace orvix_core::models
