/*
 * Builds a fixed catalogue in code: two speech entries and one voice-activity entry, each with a
 * file name, download address, digest and byte size. The entries are assembled once, on the first
 * request, and callers then share the same read-only object.
 */
#include "core/models/testing/sample_catalogue.h"

namespace orvix_core::models {
namespace {

// A model host's account; the commits pin the files. Nothing is served there: tests that
// download serve files of their own on loopback.
constexpr std::string_view kModelHost = "https://huggingface.co/orvix-call";

// Joins host, repository, "resolve", commit and file with slashes. Nothing is escaped, so the
// parts must already be valid in a URL.
std::string download_url(std::string_view repository, std::string_view commit,
                         std::string_view file) {
  std::string url(kModelHost);
  url.append("/").append(repository).append("/resolve/").append(commit).append("/").append(file);
  return url;
}

Catalogue make_builtin() {
  Catalogue c;
  // The values are matched to the fields of `SpeechModel` by position, so their order must follow
  // its declaration. The file name is given twice, as the local name and inside the address.
  c.speech.push_back(SpeechModel{
      "parakeet-tdt-0.6b-v3",
      "Parakeet v3",
      "NVIDIA",
      "CC-BY-4.0",
      "25 European languages, Russian and Ukrainian included. Fast.",
      {"bg", "cs", "da", "de", "el", "en", "es", "et", "fi", "fr", "hr", "hu", "it",
       "lt", "lv", "mt", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "uk"},
      "parakeet-tdt-0.6b-v3-Q8_0.gguf",
      download_url("parakeet-tdt-0.6b-v3-gguf", "d8d8c32cb2017c57e5307767343e97870f8a7f53",
                   "parakeet-tdt-0.6b-v3-Q8_0.gguf"),
      "5859f77944efcd8eafa23a6350731960b2b55b2203df51f319665c807d802cc7",
      739508576});
  c.speech.push_back(SpeechModel{
      "qwen3-asr-0.6b",
      "Qwen3-ASR",
      "Alibaba Qwen",
      "Apache-2.0",
      "30 languages with Chinese, Japanese and Korean. Slower.",
      {"ar", "cs", "da", "de", "el", "en", "es", "fa", "fi", "fil", "fr", "hi", "hu", "id",  "it",
       "ja", "ko", "mk", "ms", "nl", "pl", "pt", "ro", "ru", "sv",  "th", "tr", "vi", "yue", "zh"},
      "Qwen3-ASR-0.6B-Q8_0.gguf",
      download_url("Qwen3-ASR-0.6B-gguf", "7e7c69a577fa2725dfedbe34b5e999336e30a19b",
                   "Qwen3-ASR-0.6B-Q8_0.gguf"),
      "f081b2d5e23bd669d92cc331d722a8a0681943b8e6f34b48996fd5c319b5acd8",
      850423456});
  // The language list is empty here, unlike in the speech entries.
  c.voice_activity =
      SpeechModel{"silero-vad-6.2",
                  "Silero VAD",
                  "Silero",
                  "MIT",
                  "Finds speech in each voice.",
                  {},
                  "silero-vad-v6.2-F32.gguf",
                  download_url("silero-vad-v6.2-gguf", "a9b2d61c20ae4ddf3644edb34969e8185a485448",
                               "silero-vad-v6.2-F32.gguf"),
                  "0d871a800c420fdd5d1b17a3aea4296d1c39608f0ff4a9295eb76457eb1c88e6",
                  1241056};
  return c;
}

}  // namespace

const Catalogue& sample_catalogue() {
  // A function-local static is initialised once even when several threads call at the same time,
  // and the reference stays valid until the program's static objects are destroyed.
  static const Catalogue catalogue = make_builtin();
  return catalogue;
}

}  // namespace orvix_core::models
