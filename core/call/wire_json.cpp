/*
 * Turns JSON text into a `WireValue` tree by recursive descent, and writes strings and value
 * descriptions as text. `scan_wire_json` makes one `Scanner` per payload; `run` calls
 * `parse_value`, which picks a parser by the first byte, and `parse_object` and `parse_array` call
 * it back for what they hold. The parsers share one cursor and leave it just after the value they
 * read. The first error ends the scan and is passed up unchanged, with no partial tree.
 */
#include "core/call/wire_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvix_core::call {
namespace {

// Holds a view of the text, so the payload has to outlive the scan; the finished tree owns its
// strings. The cursor is not reset, so one Scanner serves one `run`.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  WireResult<WireValue> run() {
    skip_space();
    // The + 1 is there because a container is refused when nothing is left after taking its own
    // level. The outermost one sees 128, the 127th nested one sees 2 and passes on 1, and a 128th
    // sees 1 and fails.
    auto value = parse_value(kMaxWireDepth + 1);
    if (!value) return value;
    skip_space();
    if (pos_ < text_.size()) return fail("trailing characters");
    return value;
  }

 private:
  // Gives a bare `std::unexpected` so that parsers with different value types can return it
  // directly. The cursor is what gets reported, so it must still stand on the byte at fault.
  std::unexpected<WireError> fail(std::string message) {
    // The position of the byte at fault, counted the way editors do (1-based).
    WirePosition at = here();
    at.column += 1;
    return std::unexpected(WireError{message + position_suffix(at)});
  }

  // The column counts bytes from 0, so a two-byte character moves it by two.
  WirePosition here() const { return {line_, pos_ - line_start_}; }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // Keeps `line_` and `line_start_` right across a newline. Code that moves `pos_` directly does
  // so over accepted bytes that cannot be one: digits, literal words and string content, where raw
  // control characters are refused.
  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    }
    ++pos_;
  }

  void skip_space() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      advance();
    }
  }

  // Moves the cursor only on a full match, so failed tries can be chained. What follows the word
  // is not looked at: `truex` matches here and fails at the `x` in the caller's next check.
  bool take_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Expects white space to be skipped already. Scalars use up no depth, so a number is still
  // accepted inside the deepest container.
  WireResult<WireValue> parse_value(int depth_left) {
    if (at_end()) return fail("EOF while parsing a value");
    WireValue value;
    value.at = here();
    const char c = peek();
    if (c == '{' || c == '[') {
      if (depth_left - 1 <= 0) return fail("recursion limit exceeded");
      auto parsed = c == '{' ? parse_object(depth_left - 1) : parse_array(depth_left - 1);
      if (!parsed) return parsed;
      // The container parsers leave `at` unset, so it is filled in from the position taken before
      // the opening bracket was consumed.
      parsed->at = value.at;
      parsed->end = here();
      return parsed;
    }
    if (c == '"') {
      auto text = parse_string();
      if (!text) return std::unexpected(text.error());
      value.kind = WireValue::Kind::String;
      value.text = std::move(*text);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (auto status = parse_number(value); !status) return std::unexpected(status.error());
    } else if (take_word("true")) {
      value.kind = WireValue::Kind::Bool;
      value.boolean = true;
    } else if (take_word("false")) {
      value.kind = WireValue::Kind::Bool;
    } else if (take_word("null")) {
      value.kind = WireValue::Kind::Null;
    } else {
      return fail("expected value");
    }
    value.end = here();
    return value;
  }

  WireResult<WireValue> parse_object(int depth_left) {
    WireValue value;
    value.kind = WireValue::Kind::Object;
    advance();  // {
    skip_space();
    // The empty object is settled before the loop, which insists on a key. That is also why
    // `{"a":1,}` fails with "key must be a string".
    if (!at_end() && peek() == '}') {
      value.end = here();
      advance();
      return value;
    }
    while (true) {
      skip_space();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      auto key = parse_string();
      if (!key) return std::unexpected(key.error());
      skip_space();
      if (at_end() || peek() != ':') return fail("expected `:`");
      advance();
      skip_space();
      auto member = parse_value(depth_left);
      if (!member) return member;
      value.members.emplace_back(std::move(*key), std::move(*member));
      skip_space();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == ',') {
        advance();
        continue;
      }
      if (peek() == '}') {
        value.end = here();
        advance();
        return value;
      }
      return fail("expected `,` or `}`");
    }
  }

  WireResult<WireValue> parse_array(int depth_left) {
    WireValue value;
    value.kind = WireValue::Kind::Array;
    advance();  // [
    skip_space();
    // The empty list has to be caught here, since `parse_value` refuses `]`. The same refusal
    // turns down the trailing comma in `[1,]`.
    if (!at_end() && peek() == ']') {
      advance();
      return value;
    }
    while (true) {
      skip_space();
      auto item = parse_value(depth_left);
      if (!item) return item;
      value.items.push_back(std::move(*item));
      skip_space();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ',') {
        advance();
        continue;
      }
      if (peek() == ']') {
        advance();
        return value;
      }
      return fail("expected `,` or `]`");
    }
  }

  // Walks the JSON grammar before converting, since `strtod` alone would also take `0x10`, `inf`
  // or `1.`. The spelling decides the kind: `5` is UInt, `-5` is Int, `5.0` and `5e0` are Float.
  std::expected<void, WireError> parse_number(WireValue& value) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end() || !(peek() >= '0' && peek() <= '9')) return fail("invalid number");
    // A leading zero must be the whole integer part: `0.5` passes, `01` is refused at the `1`.
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && peek() >= '0' && peek() <= '9') return fail("invalid number");
    } else {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    bool real = false;
    if (!at_end() && peek() == '.') {
      real = true;
      ++pos_;
      if (at_end() || !(peek() >= '0' && peek() <= '9')) return fail("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      real = true;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || !(peek() >= '0' && peek() <= '9')) return fail("invalid number");
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    }
    const std::string_view digits = text_.substr(start, pos_ - start);
    if (!real) {
      if (!negative) {
        std::uint64_t u = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
        // The digits are checked already, so a failure means overflow and falls through to the
        // double: 18446744073709551615 stays exact, one more becomes a Float.
        if (ec == std::errc() && p == digits.data() + digits.size()) {
          value.kind = WireValue::Kind::UInt;
          value.uint = u;
          return {};
        }
      } else {
        std::int64_t i = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
        if (ec == std::errc() && p == digits.data() + digits.size()) {
          value.kind = WireValue::Kind::Int;
          value.sint = i;
          return {};
        }
      }
    }
    // strtod needs a terminated copy; numbers are short.
    const std::string copy(digits);
    const double d = std::strtod(copy.c_str(), nullptr);
    // `1e999` converts to infinity, which JSON has no way to write.
    if (!std::isfinite(d)) return fail("number out of range");
    value.kind = WireValue::Kind::Float;
    value.real = d;
    return {};
  }

  // Reads exactly four digits, so the result stays within 0xFFFF: `20AC` builds up as 0x2, 0x20,
  // 0x20A, 0x20AC. A bad digit is left under the cursor for the error position.
  std::expected<unsigned, WireError> parse_hex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return fail("invalid escape");
      }
      code = code * 16 + digit;
      ++pos_;
    }
    return code;
  }

  // Writes the shortest UTF-8 form: 0x20AC takes the three-byte branch and gives E2 82 AC.
  // Surrogates are not checked here; `parse_string` has combined or refused them.
  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // Length of the well-formed UTF-8 sequence at pos_, or 0.
  std::size_t utf8_length() const {
    // Past the end this reads as 0, which is no continuation byte, so a sequence cut off by the
    // end of the text counts as ill-formed without a separate length test.
    const auto byte = [&](std::size_t i) {
      return static_cast<unsigned char>(pos_ + i < text_.size() ? text_[pos_ + i] : 0);
    };
    const unsigned char b0 = byte(0);
    const auto cont = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
      const unsigned char b1 = byte(1);
      // E0 followed by less than A0 would encode a value below 0x800, which belongs in two bytes.
      if (b0 == 0xE0 && b1 < 0xA0) return 0;
      if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogates
      return cont(1) && cont(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
      const unsigned char b1 = byte(1);
      // F0 followed by less than 90 would be a value below 0x10000, and F4 followed by more than
      // 8F would pass U+10FFFF, the last code point.
      if (b0 == 0xF0 && b1 < 0x90) return 0;
      if (b0 == 0xF4 && b1 > 0x8F) return 0;
      return cont(1) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
  }

  // Decodes escapes and copies other bytes once checked, so the result is well-formed UTF-8; it
  // may hold a zero byte from an escape.
  WireResult<std::string> parse_string() {
    advance();  // opening quote
    std::string out;
    while (true) {
      if (at_end()) return fail("EOF while parsing a string");
      // Unsigned, because a signed byte of 0x80 or more would be negative and pass for a control
      // character.
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++pos_;
        if (at_end()) return fail("EOF while parsing a string");
        const char e = peek();
        ++pos_;
        switch (e) {
          case '"':
            out.push_back('"');
            break;
          case '\\':
            out.push_back('\\');
            break;
          case '/':
            out.push_back('/');
            break;
          case 'b':
            out.push_back('\b');
            break;
          case 'f':
            out.push_back('\f');
            break;
          case 'n':
            out.push_back('\n');
            break;
          case 'r':
            out.push_back('\r');
            break;
          case 't':
            out.push_back('\t');
            break;
          case 'u': {
            auto code = parse_hex4();
            if (!code) return std::unexpected(code.error());
            unsigned cp = *code;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (!take_word("\\u")) return fail("unexpected end of hex escape");
              auto low = parse_hex4();
              if (!low) return std::unexpected(low.error());
              if (*low < 0xDC00 || *low > 0xDFFF)
                return fail("lone leading surrogate in hex escape");
              // Each half carries ten bits. For D83D DE00: 0x3D shifted left by ten is 0xF400, the
              // low half adds 0x200, and with 0x10000 the sum is 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            }
            append_utf8(out, cp);
            break;
          }
          default:
            // Steps back onto the unknown escape letter, so that the error points at it and not at
            // the byte after it.
            --pos_;
            return fail("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      const std::size_t length = utf8_length();
      if (length == 0) return fail("invalid unicode code point");
      out.append(text_.substr(pos_, length));
      pos_ += length;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

// `to_chars` gives the shortest text that reads back as the same double, which for 5.0 is `5`;
// `.0` is added so it does not look like an integer. `4.2` and `1e+30` stay as they are, and the
// `n` covers `inf` and `nan`.
std::string format_real(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

WireResult<WireValue> scan_wire_json(std::string_view payload) { return Scanner(payload).run(); }

std::string position_suffix(const WirePosition& at) {
  return " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// String contents go in unescaped, so the result is wording for messages and not always valid
// JSON.
std::string describe_wire(const WireValue& value) {
  switch (value.kind) {
    case WireValue::Kind::Null:
      return "null";
    case WireValue::Kind::Bool:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case WireValue::Kind::UInt:
      return "integer `" + std::to_string(value.uint) + "`";
    case WireValue::Kind::Int:
      return "integer `" + std::to_string(value.sint) + "`";
    case WireValue::Kind::Float:
      return "floating point `" + format_real(value.real) + "`";
    case WireValue::Kind::String:
      return "string \"" + value.text + "\"";
    case WireValue::Kind::Array:
      return "sequence";
    case WireValue::Kind::Object:
      return "map";
  }
  return "value";
}

// Adds to what `out` already holds. Bytes from 0x80 up pass through unchecked, so the output is
// well-formed UTF-8 only if `text` is.
void append_wire_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          // The first two hex digits are fixed because `c` is below 0x20; 0x1F ends in `1f`.
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace orvix_core::call
