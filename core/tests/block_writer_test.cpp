#include "core/models/block_writer.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orvix_core::models {
namespace {

constexpr std::size_t kBlock = BlockWriter::kBlockBytes;

std::string digest_of(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish_hex();
}

std::string read_all(int fd) {
  std::string out;
  char buffer[65536];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, got);
  return out;
}

// Pieces of these sizes, in turn, make up the body: the file and the digest must hold every
// byte in order whether a piece ends inside a block, on its edge or spans several blocks.
TEST(BlockWriter, WritesAndHashesEveryByteInOrder) {
  const std::vector<std::vector<std::size_t>> cases = {
      {},
      {1},
      {kBlock},
      {kBlock - 1, 1, 1},
      {3 * kBlock + 17},
      {16384, 16384, kBlock, 7, 2 * kBlock - 5, 100},
  };
  for (const auto& pieces : cases) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string body;
    for (std::size_t size : pieces) {
      for (std::size_t i = 0; i < size; ++i)
        body.push_back(static_cast<char>((body.size() * 131) >> 3));
    }
    Sha256 hasher;
    {
      BlockWriter writer(fileno(file), hasher);
      std::size_t at = 0;
      for (std::size_t size : pieces) {
        ASSERT_TRUE(writer.append({body.data() + at, size}));
        at += size;
        if (size == 1) writer.flush();  // a pause in the transfer
      }
      EXPECT_EQ(writer.finish(), 0);
    }
    EXPECT_EQ(read_all(fileno(file)), body) << pieces.size() << " pieces";
    EXPECT_EQ(hasher.finish_hex(), digest_of(body));
    std::fclose(file);
  }
}

TEST(BlockWriter, AFlushSendsWhatCameToTheFileBeforeTheBlockFills) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  Sha256 hasher;
  BlockWriter writer(fileno(file), hasher);
  ASSERT_TRUE(writer.append(std::string(1000, 'a')));
  writer.flush();
  // The write happens on the writer's thread: wait for it, as a reader of the file would.
  std::string seen;
  for (int i = 0; i < 1000 && seen.size() < 1000; ++i) {
    seen = read_all(fileno(file));
    if (seen.size() < 1000) usleep(1000);
  }
  EXPECT_EQ(seen, std::string(1000, 'a'));
  EXPECT_EQ(writer.finish(), 0);
  std::fclose(file);
}

TEST(BlockWriter, AFailedWriteStopsTheWriterAndIsReported) {
  const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // every write fails
  ASSERT_GE(read_only, 0);
  Sha256 hasher;
  BlockWriter writer(read_only, hasher);
  const std::string block(kBlock, 'x');
  bool accepted = true;
  for (int i = 0; i < 8 && accepted; ++i) accepted = writer.append(block);
  EXPECT_FALSE(accepted) << "the failure reaches the download before it has sent everything";
  EXPECT_EQ(writer.finish(), EBADF);
  EXPECT_EQ(writer.finish(), EBADF);
  ::close(read_only);
}

}  // namespace
}  // namespace orvix_core::models
