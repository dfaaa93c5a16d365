// The transcript protocol is shared with other clients: the writer's bytes and the reader's
// refusals are checked against fixed texts.
#include "core/call/transcript_message.h"

#include "core/call/poke_message.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvix_core::call {
namespace {

using Msg = TranscriptMessage;

// The arguments follow the order of TranscriptLine's fields, because the return fills them by
// position. The reader's array form has the same order: line(4, "sp", 9, "t", true, std::nullopt)
// stands for [4,"sp",9,"t",true]. An absent `by` leaves the key out, while an empty one is written
// as "by":"".
TranscriptLine line(std::uint64_t id, std::string speaker, std::uint64_t at_ms, std::string text,
                    bool done, std::optional<std::string> by) {
  return {id, std::move(speaker), at_ms, std::move(text), done, std::move(by)};
}

struct Golden {
  const char* name;
  Msg message;
  std::string bytes;
};

TEST(CallTranscriptMessage, WriterBytesAndReadBack) {
  const Golden cases[] = {
      {"stop", Msg{Msg::Stop{}}, R"({"type":"stop"})"},
      {"ask", Msg{Msg::Ask{false, std::nullopt}}, R"({"type":"ask","handover":false})"},
      {"handover", Msg{Msg::Ask{true, 42}}, R"({"type":"ask","handover":true,"claim":42})"},
      {"max claim", Msg{Msg::Ask{true, UINT64_MAX}},
       R"({"type":"ask","handover":true,"claim":18446744073709551615})"},
      {"answer", Msg{Msg::Answer{true}}, R"({"type":"answer","accepted":true})"},
      {"refusal", Msg{Msg::Answer{false}}, R"({"type":"answer","accepted":false})"},
      {"empty lines", Msg{Msg::Lines{}}, R"({"type":"lines","lines":[]})"},
      {"one line", Msg{Msg::Lines{{line(7, "m2", 61250, "Shall we start?", true, "m1")}}},
       R"({"type":"lines","lines":[{"id":7,"speaker":"m2","at_ms":61250,"text":"Shall we start?","done":true,"by":"m1"}]})"},
      {"two lines, no by, empty by",
       Msg{Msg::Lines{{line(1, "a", 0, "x", false, std::nullopt), line(2, "b", 5, "", true, "")}}},
       R"({"type":"lines","lines":[{"id":1,"speaker":"a","at_ms":0,"text":"x","done":false},{"id":2,"speaker":"b","at_ms":5,"text":"","done":true,"by":""}]})"},
      {"escapes",
       Msg{Msg::Lines{
           {line(3, "s", 1, "a\tb\"c\\d\xE2\x82\xAC/\x7F\x01\x1F\b\f\n\r", true, std::nullopt)}}},
       "{\"type\":\"lines\",\"lines\":[{\"id\":3,\"speaker\":\"s\",\"at_ms\":1,\"text\":"
       "\"a\\tb\\\"c\\\\d\xE2\x82\xAC/\x7F\\u0001\\u001f\\b\\f\\n\\r\",\"done\":true}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serialize_transcript_message(c.message), c.bytes);
    // The reader gets the fixed text, not the writer's output: a mistake made alike in both would
    // otherwise cancel out.
    auto read = deserialize_transcript_message(c.bytes);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, c.message);
  }
  // `{"type":"lines",` is 16 bytes, `"lines":` is 8 and `[]}` is 3, so a message costs 27 bytes
  // before its first line.
  EXPECT_EQ(serialize_transcript_message(Msg{Msg::Lines{}}).size(), 27u);
}

// The reader takes more than the writer produces. The tag may come after the fields it governs,
// keys the variant doesn't use are skipped even when repeated, and null stands for an absent
// option. A message may also be an array with the tag first, where a trailing option may be
// missing: ["ask",true] has no claim.
TEST(CallTranscriptMessage, ReaderTolerance) {
  struct Case {
    const char* payload;
    Msg expected;
  };
  const Case cases[] = {
      {R"({"handover":true,"claim":9,"type":"ask"})", Msg{Msg::Ask{true, 9}}},
      {R"({"type":"stop","lines":[]})", Msg{Msg::Stop{}}},
      {R"({"type":"ask","handover":true,"accepted":false})", Msg{Msg::Ask{true, std::nullopt}}},
      {R"({"type":"ask","handover":true,"claim":null})", Msg{Msg::Ask{true, std::nullopt}}},
      {R"({"type":"stop","x":1,"x":2})", Msg{Msg::Stop{}}},
      {" \r\n\t{\"type\":\"lines\",\"lines\":[]}\n  ", Msg{Msg::Lines{}}},
      {R"(["ask",true])", Msg{Msg::Ask{true, std::nullopt}}},
      {R"(["stop"])", Msg{Msg::Stop{}}},
      {R"(["answer",false])", Msg{Msg::Answer{false}}},
      {R"({"\u0074ype":"st\u006fp"})", Msg{Msg::Stop{}}},
      {R"({"type":"lines","lines":[[4,"sp",9,"t",true],{"done":false,"by":null,"text":"u","at_ms":1,"speaker":"q","id":5,"extra":{"deep":[1]}}]})",
       Msg{Msg::Lines{{line(4, "sp", 9, "t", true, std::nullopt),
                       line(5, "q", 1, "u", false, std::nullopt)}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto read = deserialize_transcript_message(c.payload);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, c.expected);
  }
  // A claim that came as null is written back without it.
  auto read = deserialize_transcript_message(R"({"type":"ask","handover":true,"claim":null})");
  ASSERT_TRUE(read);
  // Null and absent read as the same message, so a read and a write can change the bytes but not
  // the meaning.
  EXPECT_EQ(serialize_transcript_message(*read), R"({"type":"ask","handover":true})");
}

// Errors found while scanning carry a position; field errors carry none.
TEST(CallTranscriptMessage, RefusalTable) {
  struct Case {
    const char* payload;
    const char* error;  // the whole text, or its start when `positioned`
    // A second `type` is positioned and a second `handover` is not: the tag is looked for while
    // scanning, the variant's fields are filled in afterwards.
    bool positioned;
  };
  // 18446744073709551616 is one above the largest claim and is read as floating point, so it is
  // refused instead of wrapping to 0; 4.2e1 is refused although its value is 42. The length of an
  // array message counts what follows the tag: ["ask",true,1,2] has length 3.
  const Case cases[] = {
      {R"({"lines":[]})", "missing field `type`", true},
      {"[]", "missing field `type`", true},
      {R"({"type":"lines"})", "missing field `lines`", false},
      {R"({"type":"ask"})", "missing field `handover`", false},
      {R"({"type":"answer"})", "missing field `accepted`", false},
      {R"({"type":"lines","lines":[{"speaker":"a","at_ms":1,"text":"t","done":true}]})",
       "missing field `id`", false},
      {R"({"type":"lines","lines":[{"id":1,"at_ms":1,"text":"t","done":true}]})",
       "missing field `speaker`", false},
      {R"({"type":"lines","lines":[{"id":1,"speaker":"a","text":"t","done":true}]})",
       "missing field `at_ms`", false},
      {R"({"type":"lines","lines":[{"id":1,"speaker":"a","at_ms":1,"done":true}]})",
       "missing field `text`", false},
      {R"({"type":"lines","lines":[{"id":1,"speaker":"a","at_ms":1,"text":"t"}]})",
       "missing field `done`", false},
      {R"({"type":"stop","type":"stop"})", "duplicate field `type`", true},
      {R"({"type":"ask","handover":true,"handover":false})", "duplicate field `handover`", false},
      {R"({"type":"lines","lines":[{"id":1,"id":2,"speaker":"a","at_ms":1,"text":"t","done":true}]})",
       "duplicate field `id`", false},
      {R"({"type":"Lines","lines":[]})",
       "unknown variant `Lines`, expected one of `lines`, `stop`, `ask`, `answer`", true},
      {R"({"type":1})", "invalid type: integer `1`, expected variant identifier", true},
      {R"("stop")",
       "invalid type: string \"stop\", expected internally tagged enum TranscriptMessage", true},
      {"null", "invalid type: null, expected internally tagged enum TranscriptMessage", true},
      {R"({"type":"lines","lines":{}})", "invalid type: map, expected a sequence", false},
      {R"({"type":"lines","lines":[1]})",
       "invalid type: integer `1`, expected struct TranscriptLine", false},
      {R"({"type":"ask","handover":"true"})", "invalid type: string \"true\", expected a boolean",
       false},
      {R"({"type":"ask","handover":1})", "invalid type: integer `1`, expected a boolean", false},
      {R"({"type":"ask","handover":null})", "invalid type: null, expected a boolean", false},
      {R"({"type":"ask","handover":true,"claim":"42"})",
       "invalid type: string \"42\", expected u64", false},
      {R"({"type":"ask","handover":true,"claim":-1})", "invalid value: integer `-1`, expected u64",
       false},
      {R"({"type":"ask","handover":true,"claim":4.2e1})",
       "invalid type: floating point `42.0`, expected u64", false},
      {R"({"type":"ask","handover":true,"claim":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64", false},
      {R"({"type":"lines","lines":[{"id":1,"speaker":7,"at_ms":1,"text":"t","done":true}]})",
       "invalid type: integer `7`, expected a string", false},
      {R"({"type":"lines","lines":[{"id":1,"speaker":"a","at_ms":1,"text":"t","done":true,"by":false}]})",
       "invalid type: boolean `false`, expected a string", false},
      {R"(["ask"])",
       "invalid length 0, expected struct variant TranscriptMessage::Ask with 2 elements", false},
      {R"(["lines"])",
       "invalid length 0, expected struct variant TranscriptMessage::Lines with 1 element", false},
      {R"(["answer"])",
       "invalid length 0, expected struct variant TranscriptMessage::Answer with 1 element", false},
      {R"(["ask",true,1,2])", "invalid length 3, expected 2 elements in sequence", false},
      {R"(["answer",true,1])", "invalid length 2, expected 1 element in sequence", false},
      {R"({"type":"lines","lines":[[1,"a",1,"t"]]})",
       "invalid length 4, expected struct TranscriptLine with 6 elements", false},
      {R"({"type":"lines","lines":[[1,"a",1,"t",true,null,0]]})",
       "invalid length 7, expected 6 elements in sequence", false},
      {R"({"type":"stop"}x)", "trailing characters", true},
      {R"({"type":"stop"} {})", "trailing characters", true},
      {"", "EOF while parsing a value", true},
      {R"({"type":"stop")", "EOF while parsing an object", true},
      {"{\"type\":\"st\xFFop\"}", "invalid unicode code point", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto read = deserialize_transcript_message(c.payload);
    ASSERT_FALSE(read);
    const std::string& text = read.error().text;
    if (c.positioned) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(text.rfind(c.error, 0), 0u) << text;
      EXPECT_NE(text.find(" at line 1 column "), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.error);
    }
  }
}

// The limit also counts containers inside a value that is skipped: `x` is a key the stop message
// doesn't use, yet its arrays count.
TEST(CallTranscriptMessage, NestingIsBoundedAt127Levels) {
  // The outer object is the first level and depth - 1 arrays fill the rest: nested(127) is one
  // object and 126 arrays, and is still accepted.
  const auto nested = [](int depth) {
    return R"({"type":"stop","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  EXPECT_TRUE(deserialize_transcript_message(nested(127)));
  auto deep = deserialize_transcript_message(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().text.rfind("recursion limit exceeded", 0), 0u) << deep.error().text;
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(deserialize_transcript_message(std::string(100000, '[')));
}

// Lines and columns count from 1, and the column starts again after a line break: two spaces
// precede the x, so it stands in column 3.
TEST(CallTranscriptMessage, PositionNamesLineAndColumn) {
  auto read = deserialize_transcript_message("{\"type\":\"stop\"}\n  x");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "trailing characters at line 2 column 3");
}

// Peer input: damaged packets never crash the readers, and whatever reads writes back to bytes
// that read as the same message.
TEST(CallTranscriptMessage, DamagedPacketsAreRefusedOrSurviveARoundTrip) {
  // The rounds take the seeds in turn, 1000 rounds each. They hold the object and the array form,
  // escapes, a surrogate pair, and a poke message for the other reader.
  const std::string seeds[] = {
      R"({"type":"lines","lines":[{"id":7,"speaker":"m2","at_ms":61250,"text":"Shall we start?","done":true,"by":"m1"},[8,"m\u00e9",1,"x\ty",false]]})",
      R"({"handover":true,"claim":42,"type":"ask","extra":{"a":[null,1.5e3,"\ud83d\ude00"]}})",
      R"(["answer",true])",
      R"({"type":"poke","room":"r","room_name":"n","from":"f","at":1,"key":"k"})",
  };
  // A fixed seed and plain remainders give the same packets on each run, so a failure can be
  // repeated: the standard fixes mt19937's output but not that of its distributions.
  std::mt19937 random(20261217);
  // JSON's punctuation, digits, letters of its literals, and three bytes that aren't valid UTF-8
  // by themselves, so an edit often changes the structure and not just a text.
  const std::string alphabet = "{}[]\",:\\0123456789-.eE+ntrufalsy \x80\xC3\xFF";
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = seeds[round % std::size(seeds)];
    const int edits = 1 + random() % 4;
    // Erasing can empty the packet, and a remainder by a size of zero is undefined.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          bytes.erase(at, 1 + random() % 3);
          break;
        default:
          bytes.insert(at, 1, alphabet[random() % alphabet.size()]);
      }
    }
    (void)deserialize_poke_message(bytes);
    auto message = deserialize_transcript_message(bytes);
    // A refusal is a good answer here; only what was accepted has to keep its meaning.
    if (!message) continue;
    ++read;
    const std::string written = serialize_transcript_message(*message);
    auto again = deserialize_transcript_message(written);
    ASSERT_TRUE(again) << bytes << " -> " << written << ": " << again.error().text;
    // Messages are compared, not bytes: damage may leave spaces or unknown keys that the writer
    // drops.
    EXPECT_EQ(*again, *message) << bytes;
    EXPECT_EQ(serialize_transcript_message(*again), written);
  }
  // Without this the test would pass with a reader that refuses everything.
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace orvix_core::call
