#pragma once

// Streaming JSON text writer: the record writers put their members out one by one, in the
// record's order, straight into the text, with no document in between (the store is
// rewritten after every change, so this is on the UI thread's path).
//
// With an indent of 2 it gives the store's form: one member per line, two spaces per level,
// ": " after each key, "{}" and "[]" for empty containers, no newline at the end. With an
// indent of 0 it gives compact text. Only the quotation mark, the backslash and control
// characters are escaped (\b \t \n \f \r, else \u00xx in lowercase); every other character
// is written as UTF-8, and each ill-formed UTF-8 sequence becomes U+FFFD, so that one odd file
// name cannot make every later save fail.
//
// Usage:
//   TextWriter w(2);
//   w.begin_object();
//   w.member("id", room.id);
//   w.key("people");
//   write_list(w, room.people);
//   w.end_object();
//   std::string text = w.take();
//
// A writer made with a sink hands the text to it in pieces of about `kSinkPiece` bytes as it
// grows, and `finish()` gives it the rest, so that a large store goes to its file without ever
// being held whole as text.
//
// Record types give `write(TextWriter&, const T&)` overloads in their namespace; `write_list`
// finds them by argument-dependent lookup. Not thread-safe; one writer per text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix_core::json {

class TextWriter {
 public:
  // Takes the next piece of the text; false when it could not, after which the writer drops
  // the rest and `finish()` gives false.
  using Sink = std::function<bool(std::string_view piece)>;
  static constexpr std::size_t kSinkPiece = 256 * 1024;

  explicit TextWriter(int indent) : indent_(indent) {}
  TextWriter(int indent, Sink sink) : indent_(indent), sink_(std::move(sink)) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);

  void value(std::string_view text);
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(const char* text) { value(std::string_view(text)); }
  void value(bool flag);
  void value(std::uint64_t number);
  void value(std::int64_t number);
  void value(std::uint32_t number) { value(std::uint64_t{number}); }
  void null();
  template <class T>
  void value(const std::optional<T>& v) {
    if (v) {
      value(*v);
    } else {
      null();
    }
  }

  template <class T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  [[nodiscard]] std::string take() { return std::move(out_); }
  // With a sink: hands it what is left; true when the sink took every piece.
  [[nodiscard]] bool finish();

 private:
  void drain();
  void open(char bracket);
  void close(char bracket);
  void before_value();
  void new_line(std::size_t depth);

  const int indent_;
  const Sink sink_;
  bool sink_failed_ = false;
  std::string out_;
  std::vector<bool> has_members_;  // one per open container
  bool after_key_ = false;
};

// Appends `text` as a JSON string (quotes included) with the escapes above.
void append_string(std::string& out, std::string_view text);

template <class T>
void write_list(TextWriter& w, const std::vector<T>& items) {
  w.begin_array();
  for (const T& item : items) write(w, item);
  w.end_array();
}

inline void write_list(TextWriter& w, const std::vector<std::string>& items) {
  w.begin_array();
  for (const std::string& item : items) w.value(item);
  w.end_array();
}

}  // namespace orvix_core::json
