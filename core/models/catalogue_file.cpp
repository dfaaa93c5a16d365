/*
 * Turns catalogue text into checked models. The file reader caps the size and passes the text to
 * the parser, which reads each record through one function and then compares all records with each
 * other. Failures travel up as values, and the first one found ends the work, so a caller gets
 * either a complete catalogue or one error and never a partly filled result.
 */
#include "core/models/catalogue_file.h"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "core/json/strict_reader.h"
#include "core/models/curl_download_transport.h"

namespace orvix_core::models {
namespace {

using json::Value;

ModelError bad(std::string what) {
  return ModelError{
      ModelError::Kind::Setup, "the model catalogue is not usable", {std::move(what)}};
}

std::expected<std::string, ModelError> text_field(const Value& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) {
    return std::unexpected(bad(fmt::format("\"{}\" is missing or not a text", key)));
  }
  return it->get<std::string>();
}

bool plain_file_name(std::string_view name) {
  // The length 3 is given explicitly because the set holds a NUL, at which a plain C string would
  // end; without it a name with an embedded NUL would pass.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool lower_hex_digest(std::string_view digest) {
  return digest.size() == 64 && std::ranges::all_of(digest, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::expected<SpeechModel, ModelError> read_model(const Value& record) {
  if (!record.is_object()) return std::unexpected(bad("a model is not an object"));
  SpeechModel model;
  // Pairing each key with a pointer to its member lets one loop fill all eight texts. Each key
  // must be present, but nothing below looks at name, maker, licence or note, so those may be
  // empty strings.
  for (auto [key, out] : {std::pair{"id", &model.id},
                          {"name", &model.name},
                          {"maker", &model.maker},
                          {"licence", &model.licence},
                          {"note", &model.note},
                          {"file", &model.file},
                          {"url", &model.url},
                          {"sha256", &model.sha256}}) {
    auto text = text_field(record, key);
    if (!text) return std::unexpected(std::move(text.error()));
    *out = std::move(*text);
  }
  // The id is checked first because the later messages use it to say which model is wrong.
  if (model.id.empty()) return std::unexpected(bad("a model has an empty id"));
  if (!plain_file_name(model.file)) {
    return std::unexpected(bad(fmt::format("\"{}\" is not a plain file name", model.file)));
  }
  if (!download_url_allowed(model.url)) {
    return std::unexpected(bad(fmt::format("the address of {} is not allowed", model.id)));
  }
  if (!lower_hex_digest(model.sha256)) {
    return std::unexpected(bad(fmt::format("the digest of {} is not a SHA-256", model.id)));
  }
  const auto size = record.find("size");
  // The order matters: the type is tested before the value is read. Only a non-negative integer
  // counts as unsigned, so -1, 5.0 and "5" are refused. Zero is refused too, and exactly
  // 17179869184 bytes (16 GiB) is still accepted.
  if (size == record.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() == 0 ||
      size->get<std::uint64_t>() > kMaxModelBytes) {
    return std::unexpected(bad(fmt::format("the size of {} is out of range", model.id)));
  }
  model.size = size->get<std::uint64_t>();
  // The one optional member: without it the list stays empty, but if it is there it must be an
  // array of texts.
  if (const auto languages = record.find("languages"); languages != record.end()) {
    if (!languages->is_array()) return std::unexpected(bad("\"languages\" is not a list"));
    for (const Value& code : *languages) {
      if (!code.is_string()) return std::unexpected(bad("a language is not a text"));
      model.languages.push_back(code.get<std::string>());
    }
  }
  return model;
}

}  // namespace

std::expected<Catalogue, ModelError> parse_catalogue(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(bad(value.error().text()));
  if (!value->is_object()) return std::unexpected(bad("the catalogue is not an object"));
  Catalogue catalogue;
  const auto speech = value->find("speech");
  if (speech == value->end() || !speech->is_array() || speech->empty()) {
    return std::unexpected(bad("\"speech\" must list at least one model"));
  }
  for (const Value& record : *speech) {
    auto model = read_model(record);
    if (!model) return std::unexpected(std::move(model.error()));
    catalogue.speech.push_back(std::move(*model));
  }
  const auto vad = value->find("voice_activity");
  if (vad == value->end()) return std::unexpected(bad("\"voice_activity\" is missing"));
  // A value that is not an object needs no test here, since the record reader refuses it.
  auto voice = read_model(*vad);
  if (!voice) return std::unexpected(std::move(voice.error()));
  catalogue.voice_activity = std::move(*voice);
  // Ids and files must be told apart: downloads and removals go by file name.
  std::vector<const SpeechModel*> all;
  // Pointers into the vector are taken only now that it no longer grows; an earlier push_back
  // could have moved the models.
  for (const SpeechModel& m : catalogue.speech) all.push_back(&m);
  all.push_back(&catalogue.voice_activity);
  // Compares each pair once, the voice activity model included. Either a shared id or a shared
  // file is enough to refuse the catalogue, and the message names the later of the two.
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      if (all[i]->id == all[j]->id || all[i]->file == all[j]->file) {
        return std::unexpected(bad(fmt::format("{} is listed twice", all[j]->id)));
      }
    }
  }
  return catalogue;
}

std::expected<Catalogue, ModelError> read_catalogue_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected(ModelError{
        ModelError::Kind::File, fmt::format("reading {}", path.string()), {"cannot open"}});
  }
  // Room for one byte more than the limit tells a file that just fits from one that is too large:
  // 1048576 bytes are accepted, while a longer file fills all 1048577 and is refused without
  // reading the rest.
  std::string text(kMaxCatalogueFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A shorter file sets the stream's fail bit, which is expected here; the count says how much
  // really came.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxCatalogueFileBytes) {
    return std::unexpected(bad(fmt::format("{} is too large", path.string())));
  }
  return parse_catalogue(text);
}

}  // namespace orvix_core::models
