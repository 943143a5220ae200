#include "message/synthetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../demo/scratch_files.h"
#include "codec/field_codec.h"
#include "demo/demo_file.h"
#include "tiny_demo.h"

namespace kel::msg {
namespace {

using test::Bytes;

const Bytes kDisconnectBlock = {0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};

TEST(SyntheticTest, WriteHeaderAfterTheHeaderLine) {
  codec::MemoryStream out;
  for (const uint8_t b : demo::kHeaderLine) codec::WriteByte(out, b);
  WriteHeader(out);
  test::TinyDemo expected;  // the same block built message by message
  expected.AddBlock({0, 0, 0}, {test::StuffText("r_drawviewmodel 0\n"), test::StuffText("crosshair 0\n"),
                                test::StuffText("gl_flashblend 0\n")});
  const Bytes bytes = out.Bytes();
  EXPECT_EQ(bytes.size(), 3u + 68u);
  EXPECT_EQ(bytes, expected.DemoBytes());
  EXPECT_EQ(Bytes(bytes.begin() + 3, bytes.begin() + 7), (Bytes{52, 0, 0, 0}));
  EXPECT_EQ(out.Tell(), 71);  // the first copied block starts here
}

// The disconnect block goes to the end whatever the position.
TEST(SyntheticTest, WriteDisconnectAppendsAtTheEnd) {
  const Bytes old = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  codec::MemoryStream out(old);
  out.Seek(2);
  WriteDisconnect(out);
  Bytes expected = old;
  expected.insert(expected.end(), kDisconnectBlock.begin(), kDisconnectBlock.end());
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(out.Tell(), 27);
}

TEST(SyntheticTest, WriteDisconnectToAnEmptyStream) {
  codec::MemoryStream out;
  WriteDisconnect(out);
  EXPECT_EQ(out.Bytes(), kDisconnectBlock);
}

// Cleaning appends to the demo it has just walked: the walk may have read
// past the end of the file and left the position anywhere.
TEST(SyntheticTest, WriteDisconnectToAFileAfterAReadPastItsEnd) {
  test::ScratchDir dir;
  const std::string path = dir.File("d.dem");
  const Bytes old = test::TinyDemo().AddNoopBlock(static_cast<int>(codec::FileStream::kWindow) + 100).DemoBytes();
  test::WriteFileBytes(path, old);
  codec::FileStream out;
  ASSERT_TRUE(out.Open(path, codec::OpenMode::kUpdate));
  out.Seek(static_cast<int64_t>(old.size()) + 30);
  EXPECT_EQ(codec::ReadLong(out), -1);
  WriteDisconnect(out);
  ASSERT_TRUE(out.Close());
  Bytes expected = old;
  expected.insert(expected.end(), kDisconnectBlock.begin(), kDisconnectBlock.end());
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

}  // namespace
}  // namespace kel::msg
