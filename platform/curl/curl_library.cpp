/*
 * Defines libcurl's functions inside the program, each passing its arguments to the function of
 * the same name in a library opened at run time. One macro list gives both the Table's fields and
 * the lookups, so the two cannot drift apart. The first call that needs the table opens the
 * library, and the outcome, good or bad, is kept for the process. After a failure the pointers are
 * null, the functions give fixed failure results and load_error() has the reason.
 */
#include "platform/curl/curl_library.h"

// The forwarders below are the functions themselves: no type-checking macros over their names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <type_traits>

namespace orvix_curl {
namespace {

// Every libcurl function the program calls.
#define ORVIX_CURL_FUNCTIONS(X) \
  X(curl_easy_cleanup)          \
  X(curl_easy_escape)           \
  X(curl_easy_getinfo)          \
  X(curl_easy_init)             \
  X(curl_easy_perform)          \
  X(curl_easy_setopt)           \
  X(curl_easy_strerror)         \
  X(curl_free)                  \
  X(curl_global_init)           \
  X(curl_multi_add_handle)      \
  X(curl_multi_cleanup)         \
  X(curl_multi_info_read)       \
  X(curl_multi_init)            \
  X(curl_multi_perform)         \
  X(curl_multi_poll)            \
  X(curl_multi_remove_handle)   \
  X(curl_multi_wakeup)          \
  X(curl_slist_append)          \
  X(curl_slist_free_all)        \
  X(curl_url)                   \
  X(curl_url_cleanup)           \
  X(curl_url_get)               \
  X(curl_url_set)

// Once opened, either every function pointer is set and `error` is empty, or the pointers are all
// null and `error` says why. The forwarders rely on this, as they test only their own pointer.
struct Table {
#define ORVIX_CURL_FIELD(name) decltype(&::name) name = nullptr;
  ORVIX_CURL_FUNCTIONS(ORVIX_CURL_FIELD)
#undef ORVIX_CURL_FIELD
  void* handle = nullptr;
  std::optional<std::string> error;
};

Table open_table(const std::string& name) {
  Table table;
  // RTLD_NOW makes a library with unresolved functions fail here and not in a later call.
  // RTLD_LOCAL keeps its symbols out of the global scope, where the program has functions of the
  // same names.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    table.error = "libcurl could not be loaded (" + std::string(why != nullptr ? why : name) +
                  "); install it to reach the service.";
    return table;
  }
  std::string missing;
// Searches the opened handle, so it finds the library's function and not the forwarder of that
// name. Absent names are gathered into one message, such as "curl_multi_poll, curl_url".
#define ORVIX_CURL_RESOLVE(fn)                                            \
  table.fn = reinterpret_cast<decltype(table.fn)>(dlsym(handle, #fn));   \
  if (table.fn == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(#fn);
  ORVIX_CURL_FUNCTIONS(ORVIX_CURL_RESOLVE)
#undef ORVIX_CURL_RESOLVE
  table.handle = handle;
  if (!missing.empty()) {
    // The pointers already found lead into the library being closed, so the whole table is reset;
    // forwarders would otherwise still call through them.
    dlclose(handle);
    table = Table{};
    table.error = "The installed libcurl lacks functions this program needs (" + missing +
                  "); install the libcurl it was built with.";
  }
  return table;
}

std::atomic<bool> g_loaded{false};

const Table& table() {
  // The language runs this initializer once and makes other threads wait for it. A failure is kept
  // too: this process does not try again.
  static const Table t = [] {
    Table opened = open_table(ORVIX_CURL_LIBRARY);
    g_loaded = !opened.error;
    return opened;
  }();
  return t;
}

// Forwards to the loaded function, or gives `failed` when libcurl could not be loaded.
template <class R, class... P, class... A>
R call(R (*Table::*field)(P...), std::type_identity_t<R> failed, A... args) {
  // R is deduced from the field alone, since type_identity_t keeps `failed` out of deduction; so
  // nullptr can be given for a char* result.
  const auto fn = table().*field;
  return fn ? fn(args...) : failed;
}

template <class... P, class... A>
void call_void(void (*Table::*field)(P...), A... args) {
  if (const auto fn = table().*field) fn(args...);
}

}  // namespace

const std::optional<std::string>& load_error() { return table().error; }

bool loaded() { return g_loaded; }

// Checks a library as the table does, but leaves the table and g_loaded alone. dlopen counts its
// opens, so closing the probe does not unload a library the table also holds.
std::optional<std::string> try_open(const std::string& name) {
  Table probe = open_table(name);
  if (probe.handle != nullptr) dlclose(probe.handle);  // only the process's table keeps one
  return probe.error;
}

}  // namespace orvix_curl

// The libcurl functions themselves, as the program sees them.
using orvix_curl::call;
using orvix_curl::call_void;
using T = orvix_curl::Table;

extern "C" {

void curl_easy_cleanup(CURL* curl) { call_void(&T::curl_easy_cleanup, curl); }
char* curl_easy_escape(CURL* handle, const char* string, int length) {
  return call(&T::curl_easy_escape, nullptr, handle, string, length);
}
// Every CURLINFO takes one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  // call() cannot take this field: the function's type ends in an ellipsis, which R (*)(P...) does
  // not match.
  const auto fn = orvix_curl::table().curl_easy_getinfo;
  return fn ? fn(curl, info, out) : CURLE_FAILED_INIT;
}
CURL* curl_easy_init(void) { return call(&T::curl_easy_init, nullptr); }
CURLcode curl_easy_perform(CURL* curl) { return call(&T::curl_easy_perform, CURLE_FAILED_INIT, curl); }
// The option's number says the type of its one value, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const auto fn = orvix_curl::table().curl_easy_setopt;
  va_list args;
  va_start(args, option);
  CURLcode result = CURLE_FAILED_INIT;
  // An ellipsis cannot be passed on, so the value is read with its exact type and given again.
  // CURLOPT_TIMEOUT (13) reads a long, CURLOPT_URL (10002) a pointer and CURLOPT_INFILESIZE_LARGE
  // (30115) a curl_off_t. Callers must pass that very type, so 1L and not 1 for a long.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    const long value = va_arg(args, long);
    if (fn) result = fn(curl, option, value);
  } else if (option < CURLOPTTYPE_OFF_T) {
    void* value = va_arg(args, void*);  // data and function pointers alike
    if (fn) result = fn(curl, option, value);
  } else if (option < CURLOPTTYPE_BLOB) {
    const curl_off_t value = va_arg(args, curl_off_t);
    if (fn) result = fn(curl, option, value);
  } else {
    void* value = va_arg(args, void*);
    if (fn) result = fn(curl, option, value);
  }
  va_end(args);
  return result;
}
const char* curl_easy_strerror(CURLcode code) {
  if (const auto fn = orvix_curl::table().curl_easy_strerror) return fn(code);
  // A null pointer above means the table holds an error, so the optional has a value here; its
  // text lasts as long as the table.
  return orvix_curl::load_error()->c_str();
}
void curl_free(void* p) { call_void(&T::curl_free, p); }
CURLcode curl_global_init(long flags) {
  return call(&T::curl_global_init, CURLE_FAILED_INIT, flags);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return call(&T::curl_multi_add_handle, CURLM_BAD_HANDLE, multi, easy);
}
CURLMcode curl_multi_cleanup(CURLM* multi) {
  return call(&T::curl_multi_cleanup, CURLM_BAD_HANDLE, multi);
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* msgs_in_queue) {
  return call(&T::curl_multi_info_read, nullptr, multi, msgs_in_queue);
}
CURLM* curl_multi_init(void) { return call(&T::curl_multi_init, nullptr); }
// Without libcurl `running_handles` is left unwritten, so the result must be checked before the
// count is used.
CURLMcode curl_multi_perform(CURLM* multi, int* running_handles) {
  return call(&T::curl_multi_perform, CURLM_BAD_HANDLE, multi, running_handles);
}
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds,
                          int timeout_ms, int* ret) {
  return call(&T::curl_multi_poll, CURLM_BAD_HANDLE, multi, extra_fds, extra_nfds, timeout_ms,
              ret);
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return call(&T::curl_multi_remove_handle, CURLM_BAD_HANDLE, multi, easy);
}
CURLMcode curl_multi_wakeup(CURLM* multi) {
  return call(&T::curl_multi_wakeup, CURLM_BAD_HANDLE, multi);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
  return call(&T::curl_slist_append, nullptr, list, data);
}
void curl_slist_free_all(struct curl_slist* list) { call_void(&T::curl_slist_free_all, list); }

CURLU* curl_url(void) { return call(&T::curl_url, nullptr); }
void curl_url_cleanup(CURLU* handle) { call_void(&T::curl_url_cleanup, handle); }
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  return call(&T::curl_url_get, CURLUE_BAD_HANDLE, handle, what, part, flags);
}
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  return call(&T::curl_url_set, CURLUE_BAD_HANDLE, handle, what, part, flags);
}

}  // extern "C"
