/*
 * Defines libcurl's C functions as thin forwarders, so callers use the usual API while the real
 * library is opened at run time. One macro list yields both the pointer fields of the table and
 * the lookups that fill them. A forwarder reaches the process-wide table, which the first call
 * loads, and passes its arguments to the pointer there. If loading failed, the pointers are all
 * null and the forwarder gives its own failure value; only the two variadic functions and
 * curl_easy_strerror() test the pointer by hand.
 */
#include "loaders/curl/curl_library.h"

// The forwarders below are the functions themselves: no type-checking macros over their names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "loaders/dlopen/function_table.h"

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

// A name added to the list gets its field and its lookup here, but its forwarder must still be
// written below. Field types come from the declarations in curl.h, which the forwarders have to
// match as well.
struct Table {
  ORVIX_CURL_FUNCTIONS(ORVIX_DLOPEN_FIELD)

  static std::vector<std::string> libraries() { return {ORVIX_CURL_LIBRARY}; }
  // Each lookup is a required one, so a single absent function makes the whole table unusable.
  void find(orvix_dlopen::FunctionFinder& finder) { ORVIX_CURL_FUNCTIONS(ORVIX_DLOPEN_FIND) }

  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened = "libcurl could not be loaded ({}); install it to reach the service.",
      .missing_functions =
          "The installed libcurl lacks functions this program needs ({}); "
          "install the libcurl it was built with.",
  };
};

using ProcessTable = orvix_dlopen::ProcessTable<Table>;

const Table& table() { return ProcessTable::get().table; }

}  // namespace

const orvix_dlopen::ProcessLibrary& library() { return orvix_dlopen::kProcessLibrary<Table>; }

}  // namespace orvix_curl

// The libcurl functions themselves, as the program sees them: each forwards to the loaded
// function, or fails the way libcurl does when it could not be loaded.
using orvix_dlopen::call;
using orvix_dlopen::call_void;
using T = orvix_curl::Table;

extern "C" {

void curl_easy_cleanup(CURL* curl) { call_void(&T::curl_easy_cleanup, curl); }
char* curl_easy_escape(CURL* handle, const char* string, int length) {
  return call(&T::curl_easy_escape, nullptr, handle, string, length);
}
// Every CURLINFO takes one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  // call() takes only pointers with a fixed parameter list, so the variadic functions fetch their
  // argument and the pointer themselves.
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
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
  // Option numbers are grouped by type in steps of 10000: CURLOPT_NOSIGNAL (99) takes a long,
  // CURLOPT_URL (10002) and CURLOPT_WRITEFUNCTION (20011) take pointers, CURLOPT_MAXFILESIZE_LARGE
  // (30117) takes a curl_off_t, and blobs start at 40000. The tests rely on their ascending order.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    // va_arg must name the type the caller really passed, so numbers have to be given as long (1L,
    // not 1).
    const long value = va_arg(args, long);
    if (fn) result = fn(curl, option, value);
  } else if (option < CURLOPTTYPE_OFF_T) {
    void* value = va_arg(args, void*);  // data and function pointers alike
    if (fn) result = fn(curl, option, value);
  } else if (option < CURLOPTTYPE_BLOB) {
    const curl_off_t value = va_arg(args, curl_off_t);
    if (fn) result = fn(curl, option, value);
  } else {
    // A blob option is given by the address of a struct curl_blob, so it travels as a pointer too.
    void* value = va_arg(args, void*);
    if (fn) result = fn(curl, option, value);
  }
  va_end(args);
  return result;
}
const char* curl_easy_strerror(CURLcode code) {
  if (const auto fn = orvix_curl::table().curl_easy_strerror) return fn(code);
  // A null pointer above means the table failed to load, and then load_error() holds a sentence.
  // The string belongs to the process's table, so callers must not free it.
  return orvix_curl::library().load_error()->c_str();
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
// Without the library `running_handles` is not written, so check the returned code before reading
// it.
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
// As with curl_multi_perform(), the output `part` stays untouched when there is no library.
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  return call(&T::curl_url_get, CURLUE_BAD_HANDLE, handle, what, part, flags);
}
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  return call(&T::curl_url_set, CURLUE_BAD_HANDLE, handle, what, part, flags);
}

}  // extern "C"
