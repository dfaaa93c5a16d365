/*
 * Checks that GGUF bytes parse back to the values that went in, and that damaged bytes or unusable
 * paths give an error instead of a result. Valid files mostly come from GgufWriter and go to
 * parse_gguf in memory, or through a temporary folder to open_gguf_file. Where a single field
 * matters, Raw puts the bytes together, its chained calls appending in file order. The table from
 * malformed_files pairs such bytes with a piece of the error text, so a refusal for some unrelated
 * reason does not pass.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/speech/gguf_file.h"
#include "platform/speech/gguf_writer.h"

namespace speech {
namespace {

// Builds raw GGUF bytes field by field, for files the writer would never make.
class Raw {
 public:
  // The width written is sizeof(T), so T decides the file layout. Callers name it for literals,
  // since put(0) would append a 4-byte int where the format may want 8 bytes. Bytes go out in the
  // machine's own order.
  template <typename T>
  Raw& put(T v) {
    auto start = bytes.size();
    // Growing may move the buffer, so the position is kept as an index and data() is read only
    // afterwards. memcpy copes with any position, such as the odd one after a name.
    bytes.resize(start + sizeof(T));
    std::memcpy(bytes.data() + start, &v, sizeof(T));
    return *this;
  }
  // A 64-bit length, then the characters without a terminator: "k" takes 9 bytes.
  Raw& str(const std::string& s) {
    put<std::uint64_t>(s.size());
    for (char c : s) bytes.push_back(std::byte(c));
    return *this;
  }
  // Takes 24 bytes: magic and version of 4 each, two counts of 8 each. The counts are not tied to
  // the records appended later, so a case can claim more than it holds.
  Raw& header(std::uint64_t tensors, std::uint64_t kvs, std::uint32_t version = 3) {
    return put<std::uint32_t>(kGgufMagic).put<std::uint32_t>(version).put(tensors).put(kvs);
  }
  // A tensor record with one dimension: name, rank 1, the dimension, type and data offset.
  Raw& tensor(const std::string& name, std::uint64_t dim, std::uint32_t type,
              std::uint64_t offset) {
    // The parameter types set the widths of the last three fields: 8, 4 and 8 bytes. With a
    // one-letter name the record takes 9 + 4 + 8 + 4 + 8 = 33 bytes, so after a header it ends at
    // 57 and the data section starts at 64, the next multiple of 32.
    return str(name).put<std::uint32_t>(1).put(dim).put(type).put(offset);
  }
  // The new bytes are zero, because resize value-initialises them.
  Raw& pad(std::size_t n) {
    bytes.resize(bytes.size() + n);
    return *this;
  }
  std::vector<std::byte> bytes;
};

TEST(Gguf, RoundTripsMetadataAndTensorsInBothVersions) {
  for (std::uint32_t version : {2u, 3u}) {
    GgufWriter writer(version);
    writer.add("general.architecture", GgufValue{std::string("silero-vad")});
    // The numbers would show a lost sign or width: 200 does not fit a signed byte, -300 needs a
    // sign and more than 8 bits, 70000 needs more than 16.
    writer.add("u8", GgufValue{std::uint8_t{200}});
    writer.add("i16", GgufValue{std::int16_t{-300}});
    writer.add("u32", GgufValue{std::uint32_t{70000}});
    writer.add("i64", GgufValue{std::int64_t{-5}});
    writer.add("f64", GgufValue{2.5});
    writer.add("flag", GgufValue{true});
    writer.add("langs", gguf_string_array({"en", "de"}));
    // An array whose only item is an array, so the inner item type and count must survive as well.
    GgufArray nested{.type = GgufType::Array, .count = 1, .items = {}};
    nested.items.push_back(GgufValue{GgufArray{
        .type = GgufType::F32, .count = 2, .items = {GgufValue{1.0f}, GgufValue{-1.0f}}}});
    writer.add("nested", GgufValue{nested});
    std::vector<float> a = {1, 2, 3, 4, 5, 6};
    std::vector<float> b = {-0.5f};
    writer.add_f32_tensor("a", {3, 2}, a);
    writer.add_f32_tensor("b", {1}, b);

    auto file = parse_gguf(writer.bytes());
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->version(), version);
    EXPECT_EQ(*file->find_string("general.architecture"), "silero-vad");
    EXPECT_EQ(file->find("u8")->as_unsigned(), 200u);
    EXPECT_EQ(std::get<std::int16_t>(file->find("i16")->value), -300);
    EXPECT_EQ(file->find("u32")->as_unsigned(), 70000u);
    // A negative number has no unsigned reading; -5 must not wrap to a huge count.
    EXPECT_FALSE(file->find("i64")->as_unsigned());
    EXPECT_EQ(std::get<double>(file->find("f64")->value), 2.5);
    EXPECT_TRUE(std::get<bool>(file->find("flag")->value));
    const GgufArray* langs = file->find("langs")->as_array();
    ASSERT_TRUE(langs);
    ASSERT_EQ(langs->items.size(), 2u);
    EXPECT_EQ(*langs->items[1].as_string(), "de");
    const GgufArray* outer = file->find("nested")->as_array();
    ASSERT_TRUE(outer && outer->items.size() == 1);
    EXPECT_EQ(std::get<float>(outer->items[0].as_array()->items[1].value), -1.0f);

    ASSERT_EQ(file->tensors().size(), 2u);
    EXPECT_EQ(file->tensors()[0].dims, (std::vector<std::uint64_t>{3, 2}));
    auto ta = file->f32_tensor("a");
    ASSERT_TRUE(ta);
    EXPECT_EQ(std::vector<float>(ta->begin(), ta->end()), a);
    auto tb = file->f32_tensor("b");
    ASSERT_TRUE(tb);
    EXPECT_EQ((*tb)[0], -0.5f);
    EXPECT_FALSE(file->f32_tensor("missing"));
  }
}

TEST(Gguf, OpensMappedFilesAndReportsMissingOnes) {
  auto dir = std::filesystem::temp_directory_path() / ("gguf-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  GgufWriter writer;
  writer.add("general.name", GgufValue{std::string("tiny")});
  std::vector<float> w(100, 0.25f);
  writer.add_f32_tensor("w", {10, 10}, w);
  ASSERT_TRUE(writer.write(dir / "tiny.gguf"));
  auto file = open_gguf_file(dir / "tiny.gguf");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ((*file->f32_tensor("w"))[99], 0.25f);
  EXPECT_FALSE(open_gguf_file(dir / "absent.gguf"));
  EXPECT_FALSE(open_gguf_file(dir));  // a folder is no model
  std::filesystem::remove_all(dir);
}

TEST(Gguf, AFileShortenedOrReplacedAfterOpeningDoesNotTouchWhatWasRead) {
  // A new model copied over the one in use with cp truncates it in place: a mapping of the
  // old file would raise SIGBUS on the next read of a tensor.
  auto dir = std::filesystem::temp_directory_path() / ("gguf-cut-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  GgufWriter writer;
  std::vector<float> w(64 * 1024, 0.25f);
  writer.add_f32_tensor("w", {256, 256}, w);
  ASSERT_TRUE(writer.write(dir / "model.gguf"));
  auto file = open_gguf_file(dir / "model.gguf");
  ASSERT_TRUE(file) << file.error().message;
  // Truncates the same file in place, while `file` is still in use. Its 65536 floats take 256 KiB,
  // so the last one, read below, lies many pages in.
  std::filesystem::resize_file(dir / "model.gguf", 0);
  auto tensor = file->f32_tensor("w");
  ASSERT_TRUE(tensor);
  EXPECT_EQ((*tensor)[w.size() - 1], 0.25f);
  EXPECT_FALSE(open_gguf_file(dir / "model.gguf")) << "the empty file is now refused";
  std::filesystem::remove_all(dir);
}

TEST(Gguf, AFifoInPlaceOfTheModelIsRefusedWithoutWaiting) {
  auto dir = std::filesystem::temp_directory_path() / ("gguf-fifo-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here: a plain
  // open would hang the test, not fail it.
  ASSERT_EQ(::mkfifo((dir / "model.gguf").c_str(), 0600), 0);
  auto file = open_gguf_file(dir / "model.gguf");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message, "not a regular file");
  std::filesystem::remove_all(dir);
}

TEST(Gguf, EveryTruncationOfAValidFileIsAnError) {
  GgufWriter writer;
  writer.add("general.architecture", GgufValue{std::string("x")});
  writer.add("list", gguf_string_array({"a", "bb", "ccc"}));
  // Eight floats fill 32 bytes, a whole alignment unit, so the tensor data runs to the end and no
  // prefix lacks mere padding.
  std::vector<float> w(8, 1.0f);
  writer.add_f32_tensor("w", {8}, w);
  auto bytes = writer.bytes();
  ASSERT_TRUE(parse_gguf(bytes));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(parse_gguf(std::span(bytes).first(n))) << "prefix of " << n << " bytes";
  }
}

TEST(Gguf, KeepsHugeArraysUndecodedButChecked) {
  Raw raw;
  raw.header(0, 1).str("tokens").put<std::uint32_t>(9).put<std::uint32_t>(4);
  raw.put<std::uint64_t>(kGgufMaxDecodedArrayItems + 1);
  // Runs to the limit inclusive, which writes limit + 1 items and matches the count above: the
  // array is complete, just one too long to decode.
  for (std::uint64_t i = 0; i <= kGgufMaxDecodedArrayItems; ++i) raw.put<std::uint32_t>(7);
  auto file = parse_gguf(raw.bytes);
  ASSERT_TRUE(file) << file.error().message;
  const GgufArray* tokens = file->find("tokens")->as_array();
  EXPECT_FALSE(tokens->decoded);
  EXPECT_EQ(tokens->count, kGgufMaxDecodedArrayItems + 1);
  EXPECT_TRUE(tokens->items.empty());
}

TEST(Gguf, SizesTensorsOfOtherTypesWithoutReadingThem) {
  Raw raw;
  raw.header(1, 0).str("q").put<std::uint32_t>(1).put<std::uint64_t>(64);
  raw.put<std::uint32_t>(8).put<std::uint64_t>(0);  // Q8_0: two blocks of 34 bytes
  // The record ends at 57, so 7 bytes of padding lead to 64, where the 68 data bytes start. The
  // outer % 32 keeps a size already aligned from gaining 32 more.
  raw.pad((32 - raw.bytes.size() % 32) % 32).pad(68);
  auto file = parse_gguf(raw.bytes);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->tensors()[0].byte_size, 68u);
  EXPECT_FALSE(file->f32_tensor("q"));
  // One byte less leaves 67 of the 68, so the size is checked even for a type whose values are not
  // read.
  raw.bytes.pop_back();
  EXPECT_FALSE(parse_gguf(raw.bytes));
}

struct Malformed {
  const char* what;
  const char* expected;  // part of the error text
  std::vector<std::byte> bytes;
};

// Each case should be sound up to the one fault it names, or an earlier check would answer with
// another message.
std::vector<Malformed> malformed_files() {
  constexpr auto kHuge = std::numeric_limits<std::uint64_t>::max();
  std::vector<Malformed> cases;
  // Takes Raw by value: the chains return a reference to a temporary, which is copied here, and
  // the copy's bytes are then moved out.
  auto add = [&](const char* what, const char* expected, Raw raw) {
    cases.push_back({what, expected, std::move(raw.bytes)});
  };
  add("empty file", "not a GGUF file", Raw());
  add("wrong magic", "not a GGUF file",
      Raw()
          .put<std::uint32_t>(0x46554746)
          .put<std::uint32_t>(3)
          .put<std::uint64_t>(0)
          .put<std::uint64_t>(0));
  add("version 1", "version 1", Raw().header(0, 0, 1));
  add("version 4", "version 4", Raw().header(0, 0, 4));
  add("huge metadata count", "metadata count", Raw().header(0, kHuge));
  add("huge tensor count", "tensor count", Raw().header(kHuge, 0));
  // Adding this length to a read position would wrap round to just before it, so a bounds check
  // has to compare with the bytes left.
  add("huge key length", "string runs past", Raw().header(0, 1).put<std::uint64_t>(kHuge).pad(64));
  add("empty key", "empty metadata key",
      Raw().header(0, 1).str("").put<std::uint32_t>(0).put<std::uint8_t>(1));
  add("unknown value type", "unknown value type",
      Raw().header(0, 1).str("k").put<std::uint32_t>(13).put<std::uint64_t>(0));
  add("huge string value", "string runs past",
      Raw().header(0, 1).str("k").put<std::uint32_t>(8).put<std::uint64_t>(kHuge));
  add("huge array count", "array runs past",
      Raw().header(0, 1).str("k").put<std::uint32_t>(9).put<std::uint32_t>(0).put<std::uint64_t>(
          kHuge));
  add("unknown array type", "unknown array type",
      Raw().header(0, 1).str("k").put<std::uint32_t>(9).put<std::uint32_t>(77).put<std::uint64_t>(
          0));
  {
    Raw deep;
    deep.header(0, 1).str("k").put<std::uint32_t>(9);
    // Five headers that each hold one array, then an empty innermost one: six levels in all.
    for (int i = 0; i < 5; ++i) deep.put<std::uint32_t>(9).put<std::uint64_t>(1);
    deep.put<std::uint32_t>(0).put<std::uint64_t>(0);
    add("arrays nested too deeply", "nested too deeply", deep);
  }
  add("bad boolean", "bad boolean",
      Raw().header(0, 1).str("k").put<std::uint32_t>(7).put<std::uint8_t>(2));
  add("duplicate key", "duplicate metadata key",
      Raw()
          .header(0, 2)
          .str("k")
          .put<std::uint32_t>(0)
          .put<std::uint8_t>(1)
          .str("k")
          .put<std::uint32_t>(0)
          .put<std::uint8_t>(2));
  add("zero alignment", "alignment",
      Raw().header(0, 1).str("general.alignment").put<std::uint32_t>(4).put<std::uint32_t>(0));
  add("alignment not a power of two", "alignment",
      Raw().header(0, 1).str("general.alignment").put<std::uint32_t>(4).put<std::uint32_t>(24));
  add("no dimensions", "0 dimensions",
      Raw()
          .header(1, 0)
          .str("t")
          .put<std::uint32_t>(0)
          .put<std::uint32_t>(0)
          .put<std::uint64_t>(0)
          .pad(64));
  add("five dimensions", "5 dimensions",
      Raw()
          .header(1, 0)
          .str("t")
          .put<std::uint32_t>(5)
          .pad(40)
          .put<std::uint32_t>(0)
          .put<std::uint64_t>(0)
          .pad(64));
  // 2^40 times 2^40 is 2^80, which wraps to 0 in 64 bits and would pass for an empty tensor.
  add("element count overflows", "too large",
      Raw()
          .header(1, 0)
          .str("t")
          .put<std::uint32_t>(2)
          .put<std::uint64_t>(1ull << 40)
          .put<std::uint64_t>(1ull << 40)
          .put<std::uint32_t>(0)
          .put<std::uint64_t>(0)
          .pad(64));
  // The count 2^63 fits, but at 4 bytes a float the size is 2^65 and wraps to 0.
  add("byte size overflows", "too large", Raw().header(1, 0).tensor("t", 1ull << 63, 0, 0).pad(64));
  add("tensor past the end", "runs past the end",
      Raw().header(1, 0).tensor("t", 1000, 0, 0).pad(64));
  add("offset past the end", "lies past the end",
      Raw().header(1, 0).tensor("t", 1, 0, 1ull << 50).pad(64));
  // The padding leaves ample room for one float at offset 4, so only the alignment is wrong.
  add("unaligned offset", "not aligned", Raw().header(1, 0).tensor("t", 1, 0, 4).pad(128));
  // Blocks hold 32 elements, so 33 make one block and a stray element.
  add("partial quantised block", "partial block",
      Raw().header(1, 0).tensor("t", 33, 8, 0).pad(128));
  // Offsets 0 and 32 are aligned and do not overlap, which leaves the repeated name as the only
  // fault.
  add("duplicate tensor", "duplicate tensor",
      Raw().header(2, 0).tensor("t", 1, 0, 0).tensor("t", 1, 0, 32).pad(128));
  return cases;
}

TEST(Gguf, RejectsMalformedFiles) {
  for (const auto& c : malformed_files()) {
    auto file = parse_gguf(c.bytes);
    // An accepted file ends the test here, as it has no error to read below; a wrong message only
    // marks its case as failed and the loop goes on.
    ASSERT_FALSE(file) << c.what;
    EXPECT_NE(file.error().message.find(c.expected), std::string::npos)
        << c.what << ": " << file.error().message;
  }
}

}  // namespace
}  // namespace speech
