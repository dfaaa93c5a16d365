#include "core/json/strict_reader.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvix_core::json {
namespace {

// Objects up to this many members are searched for a repeated key by a linear scan; larger
// ones keep a hash set of their keys.
constexpr std::size_t kLinearKeyScan = 16;

// Builds the value from SAX events, refusing repeated keys and deep nesting.
class StrictBuilder {
 public:
  explicit StrictBuilder(const StreamedMember* streamed = nullptr) : streamed_(streamed) {}

  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool v) { return put(Value(v)); }
  bool number_integer(number_integer_t v) { return put(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Value(v)); }
  bool string(string_t& v) { return put(Value(std::move(v))); }
  bool binary(binary_t&) { return fail("binary values are not json"); }

  bool start_object(std::size_t) {
    if (!enter(Value::object())) return false;
    return true;
  }
  bool key(string_t& k) {
    Level& level = levels_.back();
    auto& members = level.value->get_ref<Value::object_t&>();
    bool repeated = false;
    if (level.keys) {
      repeated = !level.keys->insert(k).second;
    } else if (members.size() < kLinearKeyScan) {
      for (const auto& member : members) {
        if (member.first == k) {
          repeated = true;
          break;
        }
      }
    } else {
      level.keys = std::make_unique<std::unordered_set<std::string>>();
      for (const auto& member : members) level.keys->insert(member.first);
      repeated = !level.keys->insert(k).second;
    }
    if (repeated) return fail("duplicate field `" + k + "`");
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    levels_.pop_back();
    return element_done();
  }
  bool start_array(std::size_t) {
    const bool streams = streamed_ != nullptr && levels_.size() == 1 && root_.is_object() &&
                         key_ == streamed_->key;
    if (!enter(Value::array())) return false;
    if (streams) streaming_ = levels_.size();
    return true;
  }
  bool end_array() {
    levels_.pop_back();
    if (streaming_ != kNotStreaming && levels_.size() + 1 == streaming_) {
      streaming_ = kNotStreaming;  // the streamed array itself has ended
      return true;
    }
    return element_done();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (!error_) {
      std::string text = ex.what();
      // "[json.exception.parse_error.101] parse error at line 1, column 3: ..."
      if (auto end = text.find("] "); text.starts_with("[json.exception") && end != text.npos) {
        text.erase(0, end + 2);
      }
      error_ = std::move(text);
    }
    return false;
  }

  Value take_root() { return std::move(root_); }
  std::string take_error() { return error_ ? std::move(*error_) : std::string("invalid json"); }
  std::optional<Error> take_element_error() { return std::move(element_error_); }

 private:
  struct Level {
    Value* value;
    std::unique_ptr<std::unordered_set<std::string>> keys;
  };

  bool fail(std::string message) {
    if (!error_) error_ = std::move(message);
    return false;
  }

  // Places a finished value and returns where it now lives.
  Value* place(Value&& v) {
    if (levels_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value& parent = *levels_.back().value;
    if (parent.is_array()) {
      auto& items = parent.get_ref<Value::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    // The key was checked in key(); append without the map's own linear search.
    auto& members = parent.get_ref<Value::object_t&>();
    auto& base = static_cast<std::vector<std::pair<const std::string, Value>>&>(members);
    if (base.size() == base.capacity()) grow(base);
    base.emplace_back(std::move(key_), std::move(v));
    return &base.back().second;
  }

  // A member's key is const, so the vector's own growth copies every member, and with it each
  // finished value below it: the whole transcript of a past call, once per later member. Grow it
  // here instead, copying only the keys and moving the values.
  static void grow(std::vector<std::pair<const std::string, Value>>& members) {
    std::vector<std::pair<const std::string, Value>> grown;
    grown.reserve(members.empty() ? 4 : members.size() * 2);
    for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
    members.swap(grown);
  }

  bool put(Value&& v) {
    place(std::move(v));
    return element_done();
  }

  // After a value is complete: when it is an element of the streamed array, hands it out.
  bool element_done() {
    if (streaming_ == kNotStreaming || levels_.size() != streaming_) return true;
    auto& items = levels_.back().value->get_ref<Value::array_t&>();
    Value element = std::move(items.back());
    items.pop_back();
    if (auto taken = streamed_->take(std::move(element)); !taken) {
      Error error = std::move(taken.error());
      prepend_index(error, streamed_count_);
      prepend_key(error, streamed_->key);
      element_error_ = std::move(error);
      return fail("");
    }
    ++streamed_count_;
    return true;
  }

  bool enter(Value&& container) {
    if (levels_.size() >= kMaxDepth) {
      return fail("json nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    levels_.push_back(Level{place(std::move(container)), nullptr});
    return true;
  }

  static constexpr std::size_t kNotStreaming = std::numeric_limits<std::size_t>::max();

  const StreamedMember* const streamed_;
  std::size_t streaming_ = kNotStreaming;  // levels open while in the streamed array
  std::size_t streamed_count_ = 0;
  std::optional<Error> element_error_;
  Value root_;
  std::vector<Level> levels_;
  std::string key_;
  std::optional<std::string> error_;
};

Result<Value> parse_with(std::string_view text, StrictBuilder& builder) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(
        Error{Error::Kind::Syntax, "json text starts with a byte-order mark", {}});
  }
  const bool ok = Value::sax_parse(text, &builder, Value::input_format_t::json, /*strict=*/true,
                                   /*ignore_comments=*/false);
  if (ok) return builder.take_root();
  if (auto element = builder.take_element_error()) return std::unexpected(std::move(*element));
  return std::unexpected(Error{Error::Kind::Syntax, builder.take_error(), {}});
}

}  // namespace

Result<Value> parse_strict(std::string_view text) {
  StrictBuilder builder;
  return parse_with(text, builder);
}

Result<Value> parse_strict(std::string_view text, const StreamedMember& streamed) {
  StrictBuilder builder(&streamed);
  return parse_with(text, builder);
}

}  // namespace orvix_core::json
