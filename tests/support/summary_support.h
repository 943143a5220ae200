// Scratch files and a plain block walk for the summary and repair tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "demo/block_reader.h"
#include "tiny_demo.h"

namespace kel::test {

// A directory of its own, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = ::testing::TempDir() + "kel_summary_XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = File(name);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::string path_;
};

inline Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One block as a plain walk finds it.
struct WalkedBlock {
  int64_t offset = 0;
  int32_t length = 0;
  Bytes angles;    // the 12 bytes after the length
  Bytes messages;  // empty when the block was stepped over
};

struct Walked {
  bool header = false;
  std::string headerLine;
  std::vector<WalkedBlock> blocks;
  demo::ReadStatus end = demo::ReadStatus::kEnd;
  int64_t tailOffset = 0, tailBytes = 0;
};

inline Walked WalkFile(const std::string& path, size_t chunk = size_t{1} << 20, int64_t maxHeld = demo::kMaxHeldBlock) {
  Walked w;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return w;
  demo::BlockReader reader(fd, chunk, maxHeld);
  w.header = reader.ReadHeader(&w.headerLine);
  if (w.header) {
    demo::BlockRecord b;
    while ((w.end = reader.Next(&b)) == demo::ReadStatus::kBlock) {
      EXPECT_EQ(b.index, static_cast<int32_t>(w.blocks.size()));
      w.blocks.push_back(
          {b.offset, b.length, Bytes(b.head.begin() + 4, b.head.end()), Bytes(b.messages.begin(), b.messages.end())});
    }
    w.tailOffset = reader.TailOffset();
    w.tailBytes = reader.TailBytes();
  }
  ::close(fd);
  return w;
}

// A block record by hand: length field, three zero angles, messages.
inline Bytes RawBlock(int32_t length, const Bytes& messages) {
  Bytes b;
  PutLong(b, length);
  for (int k = 0; k < 12; ++k) b.push_back(0);
  b.insert(b.end(), messages.begin(), messages.end());
  return b;
}

}  // namespace kel::test
