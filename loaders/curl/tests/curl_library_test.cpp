#include "loaders/curl/curl_library.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "loaders/testing/library_in_process.h"

namespace orvix_curl {
namespace {

using orvix_testing::library_in_process;

size_t keep(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A transfer of a local file from a process that has not opened libcurl yet: the first call
// opens it, and every kind of option value (a number, text, a function, a pointer, a 64-bit
// size) and of answer (a number, a 64-bit size, text) passes the forwarders intact. Gives 0, or
// the step that went wrong.
int first_transfer(const std::filesystem::path& file) {
  if (library().loaded() || library_in_process("libcurl")) return 1;
  CURL* easy = curl_easy_init();
  if (easy == nullptr || !library().loaded() || !library_in_process("libcurl.so")) return 2;
  std::string body;
  const std::string url = "file://" + file.string();
  if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body) != CURLE_OK ||
      curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{1} << 40) != CURLE_OK) {
    return 3;
  }
  if (curl_easy_perform(easy) != CURLE_OK || body != "twelve bytes") return 4;
  curl_off_t size = 0;
  long status = -1;
  char* effective = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &size) != CURLE_OK || size != 12 ||
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 0 ||
      curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK ||
      effective == nullptr || url != effective) {
    return 5;
  }
  // A 64-bit offset is taken as the value it is: the transfer resumes there.
  body.clear();
  curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, curl_off_t{7});
  if (curl_easy_perform(easy) != CURLE_OK || body != "bytes") return 6;
  curl_easy_cleanup(easy);
  return 0;
}

// In a process of its own, so that no earlier test has opened libcurl yet.
TEST(CurlLibrary, IsLoadedByTheFirstCallAndForwardsEveryKindOfValue) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("orvix-curl-" + std::to_string(getpid()) + ".txt");
  std::ofstream(file) << "twelve bytes";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_transfer(file)), testing::ExitedWithCode(0), "");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace orvix_curl
