/*
 * Sends HTTP requests through libcurl as awaitable calls. For each hop, send has a fresh Transfer
 * prepared with all its curl options, hands it to the CurlMulti thread and suspends until its done
 * event is set. The body and header callbacks fill the Transfer on the curl thread; afterwards the
 * awaiting task reads it, turning a curl failure into a TransportError or the answer into a
 * response. Redirects are followed here and not by libcurl, so that each new address is checked
 * and sensitive headers can be dropped. One deadline covers the whole chain.
 */
#include "core/http/http_client.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/http/curl_multi.h"
#include "core/http/origins.h"
#include "platform/tls/trust_store.h"

namespace orvix_core::http {
namespace {

using std::chrono::milliseconds;

void init_curl_once() {
  // libcurl's global setup must not run twice at the same time, so clients created on several
  // threads share one call.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // Checked before appending, so the answer never grows past the limit. With a limit of 2, "ok"
  // fits and a third byte fails.
  if (transfer->answer.size() + length > transfer->max_answer_bytes) {
    transfer->too_large = true;
    // Taking fewer bytes than offered makes libcurl end the transfer with CURLE_WRITE_ERROR;
    // too_large lets classify tell this case from other write errors.
    return 0;
  }
  transfer->answer.append(data, length);
  return length;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The back is trimmed of all whitespace, not just blanks, because header lines arrive with their
  // CR LF still attached.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// libcurl calls this once per header line, including the status line and the blank line that ends
// the head; the latter has no colon and is skipped. The full length must be returned or the
// transfer fails.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer->answer_headers.clear();  // a new answer head (after an interim answer)
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer->answer_headers.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return length;
}

// Letters, digits and the punctuation HTTP permits in a header name. A space or colon is refused,
// as it would change where the name ends.
bool is_token_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Control characters in a value are refused, above all CR and LF, which would begin a new header
// line in the request. Tab is allowed, and so are bytes from 128 up, which is why the comparison
// is made on unsigned values.
bool valid_header(const Header& header) {
  if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), is_token_char)) {
    return false;
  }
  return std::none_of(header.value.begin(), header.value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 && c != '\t') || u == 127;
  });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for negative values, which a plain char can
           // hold.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Owns a libcurl URL parser handle. get copies the part into a std::string and frees libcurl's own
// buffer, so callers have nothing to release; a part that is absent gives nullopt.
struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
  std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
  }
};

// scheme://host:port in lower case, with the scheme's default port written out.
std::optional<std::string> origin_of(const std::string& url) {
  UrlHandle handle;
  if (curl_url_set(handle.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto scheme = handle.get(CURLUPART_SCHEME);
  const auto host = handle.get(CURLUPART_HOST);
  // The flag supplies 443 for https when the address names no port, so an address with an explicit
  // :443 and one without it compare as the same origin.
  const auto port = handle.get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  std::string origin = *scheme + "://" + *host + ":" + *port;
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return origin;
}

std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  UrlHandle handle;
  if (curl_url_set(handle.url, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Setting a second URL on a handle that already holds one resolves it against the first: with a
  // base path of /api/rooms, the location "list" gives /api/list, while an absolute location
  // replaces the base.
  if (curl_url_set(handle.url, CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return handle.get(CURLUPART_URL);
}

TransportError error(TransportKind kind, std::string_view what, const std::string& url,
                     std::string_view detail = {}) {
  // Both the message and the stored address use the redacted form, so queries and user names do
  // not reach whoever prints the error.
  std::string safe_url = redact_url(url);
  std::string text = std::string(what) + " (" + safe_url + ")";
  if (!detail.empty()) text += ": " + std::string(detail);
  return {kind, std::move(text), std::move(safe_url)};
}

// Maps a failed transfer to an error kind. The failover loop depends on the distinction: Connect
// means the request never went out, so even a POST may be sent to the other origin. A nonzero
// status tells callers that an answer had begun.
TransportError classify(const Transfer& transfer, const std::string& url) {
  const std::string detail =
      transfer.error[0] != '\0' ? transfer.error.data() : curl_easy_strerror(transfer.code);
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  switch (transfer.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return error(TransportKind::Connect, "could not connect", url, detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM: {
      auto failure = error(TransportKind::Connect, "the secure connection failed", url, detail);
      failure.tls = TlsFailure::Handshake;
      return failure;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: {
      auto failure =
          error(TransportKind::Connect, "the server's certificate was refused", url, detail);
      failure.tls = TlsFailure::Certificate;
      return failure;
    }
    case CURLE_OPERATION_TIMEDOUT:
      // Zero means the timeout struck before the connection was ready to carry the request, so it
      // counts as a connect failure and not as a slow answer.
      if (pretransfer == 0) {
        return error(TransportKind::Connect, "timed out connecting", url, detail);
      }
      {
        auto failure = error(TransportKind::Timeout, "timed out", url, detail);
        failure.status = static_cast<uint16_t>(status);
        return failure;
      }
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return error(TransportKind::Builder, "could not build the request", url, detail);
    case CURLE_WRITE_ERROR:
      if (transfer.too_large) {
        auto failure = error(TransportKind::Body, "the answer is too large", url);
        failure.status = static_cast<uint16_t>(status);
        return failure;
      }
      break;
    default:
      break;
  }
  // A status means the answer's head arrived and the failure came while reading the rest; without
  // one, no answer was seen at all.
  if (status != 0) {
    auto failure = error(TransportKind::Body, "could not read the answer", url, detail);
    failure.status = static_cast<uint16_t>(status);
    return failure;
  }
  return error(TransportKind::Request, "could not send the request", url, detail);
}

bool is_followed_redirect(long status) {
  // Other 3xx codes, such as 304, are not followed and go back to the caller as ordinary
  // responses.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Names match without regard to case, and the first match wins when a header is repeated.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::string redact_url(std::string_view url) {
  auto end = url.find_first_of("?#");
  std::string_view base = url.substr(0, end);
  const auto scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return std::string(base);
  const auto authority_start = scheme_end + 3;
  const auto path_start = base.find('/', authority_start);
  // With no path, path_start is npos and the count is huge, which substr cuts down to the rest of
  // the string.
  const auto authority = base.substr(authority_start, path_start - authority_start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(base);
  return std::string(base.substr(0, authority_start)) + std::string(authority.substr(at + 1)) +
         std::string(path_start == std::string_view::npos ? "" : base.substr(path_start));
}

HttpClient::HttpClient(HttpClientOptions options, std::unique_ptr<CurlMulti> multi)
    : options_(std::move(options)), multi_(std::move(multi)) {}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(
    HttpClientOptions options) {
  // Must come before the multi handle is created.
  init_curl_once();
  auto multi = CurlMulti::start(options.thread_name);
  if (!multi) return std::unexpected(multi.error());
  return std::make_shared<HttpClient>(std::move(options), std::move(*multi));
}

namespace {

// Checks the address and headers first, then builds a Transfer ready for CurlMulti. Whatever
// libcurl keeps only a pointer to (the body, header list and error buffer) lives in the Transfer,
// so it stays valid as long as the handle.
std::expected<std::shared_ptr<Transfer>, TransportError> prepare(
    const HttpClientOptions& options, const std::string& method, const std::string& url,
    const std::vector<Header>& headers, const std::optional<std::string>& body,
    milliseconds timeout, size_t max_answer_bytes) {
  if (!is_allowed_service_url(url)) {
    return std::unexpected(error(TransportKind::Builder,
                                 "refusing the address: only https, or http to this machine", url));
  }
  for (const auto& header : headers) {
    if (!valid_header(header)) {
      return std::unexpected(
          error(TransportKind::Builder, "invalid value for header " + header.name, url));
    }
  }
  auto transfer = std::make_shared<Transfer>();
  CURL* easy = transfer->easy;
  if (easy == nullptr) {
    return std::unexpected(error(TransportKind::Builder, "could not build the request", url));
  }
  transfer->max_answer_bytes = max_answer_bytes;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // The loop in send follows redirects itself; libcurl doing so would bypass its address and
  // header checks.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Requests to this machine go direct even when a proxy is configured.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error.data());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  // libcurl takes 0 as no timeout at all, so the value is kept at 1 ms or more.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<int64_t>(1, timeout.count())));
  if (options.connect_timeout) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout->count()));
  }
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_pem.empty()) {
    // The file and folder are cleared so that only the given certificates count as roots, not
    // these in addition to libcurl's defaults.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_blob blob{const_cast<char*>(options.ca_pem.data()), options.ca_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  } else {
    // libcurl reads no variables itself: the trust store is the one every TLS client here uses.
    const auto trust = orvix_tls::system_trust_store();
    curl_easy_setopt(easy, CURLOPT_CAINFO, trust.file.empty() ? nullptr : trust.file.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, trust.folder.empty() ? nullptr : trust.folder.c_str());
  }

  if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  // These three methods get a body even when none was given, an empty one, so that a length of 0
  // is sent.
  if (body || method == "POST" || method == "PUT" || method == "PATCH") {
    transfer->request_body = body.value_or("");
    // The explicit size lets a body contain zero bytes; without it libcurl would measure the text
    // up to the first one.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(transfer->request_body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request_body.data());
    // Setting the post fields switches the handle to POST, so any other method, even a GET with a
    // body, has its name put back here.
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  for (const auto& header : headers) {
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    transfer->header_list = curl_slist_append(transfer->header_list, line.c_str());
  }
  // No "Expect: 100-continue" round trip for larger bodies.
  transfer->header_list = curl_slist_append(transfer->header_list, "Expect:");
  // Suppresses the form content type that libcurl adds to a POST by default.
  if (!body) transfer->header_list = curl_slist_append(transfer->header_list, "Content-Type:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->header_list);
  return transfer;
}

}  // namespace

runtime::Awaitable<std::expected<HttpResponse, TransportError>> HttpClient::send(
    HttpRequest request) {
  using clock = std::chrono::steady_clock;
  // Fixed once for all hops: with a 10 s limit and 4 s spent on the first hop, the next one gets 6
  // s.
  const auto deadline = clock::now() + request.timeout.value_or(options_.total_timeout);
  std::string method = std::move(request.method);
  std::string url = std::move(request.url);
  auto headers = std::move(request.headers);
  auto body = std::move(request.body);

  for (int redirects = 0;; ++redirects) {
    // Rounds down, so less than a full millisecond left already counts as timed out.
    const auto remaining = std::chrono::duration_cast<milliseconds>(deadline - clock::now());
    if (remaining.count() <= 0)
      co_return std::unexpected(error(TransportKind::Timeout, "timed out", url));
    auto prepared =
        prepare(options_, method, url, headers, body, remaining, request.max_answer_bytes);
    if (!prepared) co_return std::unexpected(prepared.error());
    auto transfer = std::move(*prepared);
    multi_->add(transfer);
    try {
      co_await transfer->done.wait();
    } catch (...) {
      // The wait throws when the awaiting task is abandoned. The curl thread shares ownership of
      // the transfer, so this task can unwind at once while the thread detaches the handle later.
      multi_->cancel(transfer);
      throw;
    }
    if (transfer->cancelled) {
      co_return std::unexpected(error(TransportKind::Request, "the HTTP client was stopped", url));
    }
    if (transfer->code != CURLE_OK) co_return std::unexpected(classify(*transfer, url));

    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    // Moving the results out is fine here: once done is set, the curl thread no longer touches the
    // transfer. The url stored is that of the last hop, not the one first asked for.
    HttpResponse response{static_cast<uint16_t>(status), std::move(transfer->answer_headers),
                          std::move(transfer->answer), url};
    const auto location = response.header("Location");
    if (options_.redirects == RedirectPolicy::None || !is_followed_redirect(status) || !location) {
      co_return response;
    }
    // With a maximum of 3, the counter values 0, 1 and 2 are followed and a fourth redirect is an
    // error.
    if (redirects >= options_.max_redirects) {
      co_return std::unexpected(error(TransportKind::Redirect, "too many redirects", url));
    }
    const auto next = resolve_location(url, *location);
    if (!next || !is_allowed_service_url(*next)) {
      co_return std::unexpected(
          error(TransportKind::Redirect, "refusing to follow a redirect", next.value_or(url)));
    }
    // Sensitive headers (the bearer token) stay with the origin they were given for, and
    // never travel over plain http.
    const bool same_origin = origin_of(url) == origin_of(*next);
    // The caller gets the redirect answer itself, not an error, when the target lies on another
    // origin.
    if (options_.redirects == RedirectPolicy::SameOrigin && !same_origin) co_return response;
    const bool plain = next->starts_with("http://") || next->starts_with("HTTP://");
    if (!same_origin || plain) {
      // Erased from the list used for all later hops, so a chain that returns to the first origin
      // does not get them back.
      std::erase_if(headers, [](const Header& h) { return h.sensitive; });
    }
    // A 303 turns every method but HEAD into GET, while 301 and 302 do so only for POST. 307 and
    // 308 repeat the same method and body, which is why body was not moved into the transfer.
    if ((status == 303 && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.reset();
      // These describe the body that was just dropped and would be wrong on the GET.
      std::erase_if(headers, [](const Header& h) {
        return iequals(h.name, "Content-Type") || iequals(h.name, "Content-Length");
      });
    }
    url = *next;
  }
}

}  // namespace orvix_core::http
