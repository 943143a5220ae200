/*
 * Tests block augmentation: AppendToBlock copies one block record from an input demo stream and
 * writes it with one extra message, which is a centre print of the block number, a camera baseline
 * or a camera update. Header, copy and disconnect helpers fill in the rest of a new demo. Inputs
 * and expected outputs are both built with TinyDemo, the expected ones with the extra message put
 * in by hand, so each test compares whole byte strings. Memory streams test the logic, and file
 * streams holding blocks larger than the stream window check that length rewrites work across
 * window edges.
 */
#include "message/augment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../demo/scratch_files.h"
#include "codec/field_codec.h"
#include "demo/copy.h"
#include "demo/demo_file.h"
#include "message/message_codes.h"
#include "message/synthetic.h"
#include "tiny_demo.h"

namespace kel::msg {
namespace {

using test::Bytes;
using test::TinyDemo;

// The 16-byte baseline of camera entity 440: model 10, colormap 1, the rest zero.
Bytes CameraBaseline() { return test::SpawnBaseline(kCameraEntity, 10, 0, 1, 0, 0.0f, 0, 0.0f, 0, 0.0f, 0); }

// Angles differ per block, so a record taken from the wrong block shows up in the comparison.
std::vector<float> AnglesOf(int k) { return {static_cast<float>(k), -1.5f, 0.25f * static_cast<float>(k)}; }

// Block k's messages in the input demos below.
std::vector<Bytes> MessagesOf(int k) {
  // Between zero and two leading no-ops, set by k % 3, vary the block sizes; block 7, for example,
  // holds one no-op and then print "b7".
  std::vector<Bytes> m(static_cast<size_t>(k % 3), test::Nop());
  m.push_back(test::PrintMsg("b" + std::to_string(k)));
  return m;
}

// One block record alone (a demo with no header line).
Bytes Record(const std::vector<float>& angles, const std::vector<Bytes>& messages) {
  return TinyDemo("").AddBlock(angles, messages).DemoBytes();
}

std::vector<Bytes> Plus(std::vector<Bytes> messages, std::initializer_list<Bytes> more) {
  messages.insert(messages.end(), more);
  return messages;
}

// Runs AppendToBlock on block `num` of `demo` and checks both streams end up
// after the block.
Bytes Appended(const TinyDemo& demo, int32_t num, int messageType) {
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out;
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  AppendToBlock(in, out, blockOffsets, num, messageType);
  // The output position must sit at the end of what was written, so no length rewrite may leave
  // the stream parked back inside the record.
  EXPECT_EQ(out.Tell(), static_cast<int64_t>(out.Bytes().size()));
  // Offsets hold one entry past the last block's start, so num + 1 is where the next block begins,
  // and the input must be consumed up to exactly there.
  EXPECT_EQ(in.Tell(), blockOffsets[static_cast<size_t>(num) + 1]);
  return out.Bytes();
}

TEST(AugmentTest, CenterPrintOfTheBlockNumber) {
  TinyDemo demo;
  for (int k = 0; k < 124; ++k) demo.AddBlock(AnglesOf(k), MessagesOf(k));
  struct Case {
    int32_t num;
    size_t growth;
  };
  // The growth is the centre print's size, its decimal digits plus two: 7 and 0 give 3, 10 gives 4
  // and 123 gives 5. Block 0 and block 123, the last, cover both ends of the demo.
  for (const Case& c : {Case{7, 3}, Case{123, 5}, Case{0, 3}, Case{10, 4}}) {
    SCOPED_TRACE(c.num);
    const Bytes out = Appended(demo, c.num, CENTERPRINT);
    EXPECT_EQ(out, Record(AnglesOf(c.num), Plus(MessagesOf(c.num), {test::CenterPrint(std::to_string(c.num))})));
    EXPECT_EQ(out.size(), Record(AnglesOf(c.num), MessagesOf(c.num)).size() + c.growth);
  }
}

TEST(AugmentTest, CenterPrintOfBlock7Bytes) {
  TinyDemo demo;
  for (int k = 0; k < 8; ++k) demo.AddNoopBlock(2);
  const Bytes out = Appended(demo, 7, CENTERPRINT);
  // Pins the exact record bytes, so a change in the record layout or in the centre-print encoding
  // shows up here even where the builders used by the other tests change along with it.
  EXPECT_EQ(out, (Bytes{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x1A, '7', 0x00}));
}

struct SpawnCase {
  const char* what;
  std::vector<Bytes> in;
  std::vector<Bytes> out;
};

// Each case gives a block's messages and what that block must hold once the camera baseline has
// been added.
std::vector<SpawnCase> SpawnCases() {
  const Bytes base = CameraBaseline();
  const Bytes signon2 = test::SignonNum(2);
  return {
      {"closing SIGNONNUM 2",
       {test::Nop(), test::PrintMsg("x"), signon2},
       {test::Nop(), test::PrintMsg("x"), base, signon2}},
      {"only SIGNONNUM 2", {signon2}, {base, signon2}},
      {"closing SIGNONNUM 3", {test::Nop(), test::SignonNum(3)}, {test::Nop(), test::SignonNum(3), base}},
      {"closing NOOP", {signon2, test::Nop()}, {signon2, test::Nop(), base}},
      {"no messages", {}, {base}},
      {"one message byte", {test::Disconnect()}, {test::Disconnect(), base}},
      {"0x02 0x19 reversed", {test::Nop(), Bytes{0x02, 0x19}}, {test::Nop(), Bytes{0x02, 0x19}, base}},
  };
}

// The baseline goes before a closing SIGNONNUM 2; a block that does not end
// that way keeps every byte and gets the baseline after them.
TEST(AugmentTest, SpawnCamera) {
  for (const SpawnCase& c : SpawnCases()) {
    SCOPED_TRACE(c.what);
    TinyDemo demo;
    demo.AddNoopBlock(1).AddBlock({0.5f, 1.5f, 2.5f}, c.in).AddNoopBlock(3);
    const Bytes out = Appended(demo, 1, SPAWNCAMERA);
    EXPECT_EQ(out, Record({0.5f, 1.5f, 2.5f}, c.out));
    // Every case grows by the 16 bytes of the baseline, wherever it is put.
    EXPECT_EQ(out.size(), Record({0.5f, 1.5f, 2.5f}, c.in).size() + 16);
  }
}

TEST(AugmentTest, UpdateCamera) {
  // A block ending in SIGNONNUM 2, an empty block and an ordinary block: in each one the update
  // simply goes last.
  for (const std::vector<Bytes>& messages :
       {std::vector<Bytes>{test::Nop(), test::SignonNum(2)}, std::vector<Bytes>{}, MessagesOf(5)}) {
    SCOPED_TRACE(messages.size());
    TinyDemo demo;
    demo.AddNoopBlock(0).AddBlock({9.0f, 8.0f, 7.0f}, messages);
    const Bytes out = Appended(demo, 1, UPDATECAMERA);
    EXPECT_EQ(out, Record({9.0f, 8.0f, 7.0f}, Plus(messages, {test::CameraUpdate()})));
    ASSERT_GE(out.size(), 15u);
    // Pins the update's last 15 bytes independently of test::CameraUpdate, so the builder and
    // AppendToBlock cannot drift together unnoticed.
    EXPECT_EQ(Bytes(out.end() - 15, out.end()), (Bytes{0xDF, 0x47, 0xB8, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
}

// ---- Whole new demos ----

// The input of the camera writer: block 1 closes the sign-on; blocks 1, 3
// and 5 are larger than the stream window, block 6 straddles it.
TinyDemo CameraInput() {
  // The sizes follow the stream window, so blocks 1, 3 and 5 stay larger than it whatever its
  // size.
  const size_t win = codec::FileStream::kWindow;
  TinyDemo demo;
  demo.AddBlock(AnglesOf(0), MessagesOf(0))
      .AddBlock(AnglesOf(1), {Bytes(win + 1000, 0x01), test::PrintMsg("sign on"), test::SignonNum(2)})
      .AddBlock(AnglesOf(2), MessagesOf(2))
      .AddBlock(AnglesOf(3), {Bytes(2 * win, 0x01)})
      .AddBlock(AnglesOf(4), MessagesOf(4))
      .AddBlock(AnglesOf(5), {Bytes(win + 5, 0x01), test::Time(1.5f)})
      .AddBlock(AnglesOf(6), {Bytes(win - 30, 0x01)})
      .AddBlock(AnglesOf(7), MessagesOf(7));
  return demo;
}

// Must list the same messages as CameraInput, block by block, because CameraOutput builds its
// expectation from this list.
std::vector<std::vector<Bytes>> CameraInputMessages() {
  const size_t win = codec::FileStream::kWindow;
  return {MessagesOf(0),           {Bytes(win + 1000, 0x01), test::PrintMsg("sign on"), test::SignonNum(2)},
          MessagesOf(2),           {Bytes(2 * win, 0x01)},
          MessagesOf(4),           {Bytes(win + 5, 0x01), test::Time(1.5f)},
          {Bytes(win - 30, 0x01)}, MessagesOf(7)};
}

// What -z makes of CameraInput(): header line, header block, block 0, block
// 1 with the baseline, blocks 2 to 4, blocks 5 on with the camera update, and
// the disconnect block.
Bytes CameraOutput() {
  const std::vector<std::vector<Bytes>> in = CameraInputMessages();
  TinyDemo out;
  out.AddBlock({0, 0, 0}, {test::StuffText("r_drawviewmodel 0\n"), test::StuffText("crosshair 0\n"),
                           test::StuffText("gl_flashblend 0\n")});
  out.AddBlock(AnglesOf(0), in[0]);
  // The baseline goes after the large filler and the print but before the closing SIGNONNUM 2.
  out.AddBlock(AnglesOf(1), {in[1][0], in[1][1], CameraBaseline(), test::SignonNum(2)});
  for (int k = 2; k <= 4; ++k) out.AddBlock(AnglesOf(k), in[static_cast<size_t>(k)]);
  for (int k = 5; k <= 7; ++k) out.AddBlock(AnglesOf(k), Plus(in[static_cast<size_t>(k)], {test::CameraUpdate()}));
  out.AddBlock({0, 0, 0}, {test::Disconnect()});
  return out.DemoBytes();
}

// Each step appends to out, so the calls must come in file order: header line, header block, block
// 0, block 1 with the spawn, blocks 2 to 4 copied, then the updated blocks and the disconnect.
void WriteCameraDemo(codec::DemoStream& in, codec::DemoStream& out, const std::vector<int32_t>& blockOffsets) {
  for (const uint8_t b : demo::kHeaderLine) codec::WriteByte(out, b);
  WriteHeader(out);
  demo::CopyBlock(in, out, blockOffsets, 0);
  AppendToBlock(in, out, blockOffsets, 1, SPAWNCAMERA);
  demo::CopyBlockRange(in, out, blockOffsets, 2, 4);
  // The bound size - 2 is the last block's index, because offsets has one entry more than there
  // are blocks: 8 blocks give 9 offsets, so k runs up to 7.
  for (int32_t k = 5; k <= static_cast<int32_t>(blockOffsets.size()) - 2; ++k)
    AppendToBlock(in, out, blockOffsets, k, UPDATECAMERA);
  WriteDisconnect(out);
}

TEST(AugmentTest, CameraDemoInMemory) {
  const TinyDemo demo = CameraInput();
  codec::MemoryStream in(demo.DemoBytes());
  codec::MemoryStream out;
  WriteCameraDemo(in, out, demo.Offsets());
  EXPECT_EQ(out.Bytes(), CameraOutput());
}

// Appending to an output demo that already exists leaves the old content in
// front and puts every length rewrite on the new blocks, across windows.
TEST(AugmentTest, CameraDemoAfterExistingContentOnDisk) {
  const TinyDemo demo = CameraInput();
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const std::string outPath = dir.File("out.dem");
  test::WriteFileBytes(inPath, demo.DemoBytes());
  // The old content ends 40 bytes before a window edge, so the first new blocks straddle that edge
  // and their length rewrites land in an earlier window.
  Bytes old(static_cast<size_t>(codec::FileStream::kWindow) - 40, 0x5A);
  test::WriteFileBytes(outPath, old);

  codec::FileStream in;
  codec::FileStream out;
  ASSERT_TRUE(in.Open(inPath, codec::OpenMode::kRead));
  // kNewDemo keeps the file's existing bytes and writes after them, as the expected result shows.
  ASSERT_TRUE(out.Open(outPath, codec::OpenMode::kNewDemo));
  WriteCameraDemo(in, out, demo.Offsets());
  // The file is read back only after Close succeeds, so every buffered byte must have reached it.
  ASSERT_TRUE(out.Close());
  const Bytes made = CameraOutput();
  old.insert(old.end(), made.begin(), made.end());
  EXPECT_EQ(test::ReadFileBytes(outPath), old);
}

// What -1 makes: blocks 0 to 3 unchanged, every later block stamped with its
// number, which is also its place in the output.
TEST(AugmentTest, StampedDemoOnDisk) {
  TinyDemo demo;
  for (int k = 0; k < 12; ++k) {
    if (k == 9)
      demo.AddBlock(AnglesOf(k), {Bytes(static_cast<size_t>(codec::FileStream::kWindow) * 2 + 7, 0x01)});
    else
      demo.AddBlock(AnglesOf(k), MessagesOf(k));
  }
  test::ScratchDir dir;
  const std::string inPath = dir.File("in.dem");
  const std::string outPath = dir.File("out.dem");
  test::WriteFileBytes(inPath, demo.DemoBytes());
  codec::FileStream in;
  codec::FileStream out;
  ASSERT_TRUE(in.Open(inPath, codec::OpenMode::kRead));
  ASSERT_TRUE(out.Open(outPath, codec::OpenMode::kNewDemo));
  const std::vector<int32_t> blockOffsets = demo.Offsets();
  for (const uint8_t b : demo::kHeaderLine) codec::WriteByte(out, b);
  // No header block is written here, so output block k is input block k, and its stamp is also its
  // position in the output.
  demo::CopyBlockRange(in, out, blockOffsets, 0, 3);
  for (int32_t k = 4; k <= static_cast<int32_t>(blockOffsets.size()) - 2; ++k)
    AppendToBlock(in, out, blockOffsets, k, CENTERPRINT);
  WriteDisconnect(out);
  ASSERT_TRUE(out.Close());

  TinyDemo expected;
  for (int k = 0; k < 12; ++k) {
    std::vector<Bytes> messages =
        k == 9 ? std::vector<Bytes>{Bytes(static_cast<size_t>(codec::FileStream::kWindow) * 2 + 7, 0x01)}
               : MessagesOf(k);
    if (k >= 4) messages.push_back(test::CenterPrint(std::to_string(k)));
    expected.AddBlock(AnglesOf(k), messages);
  }
  expected.AddBlock({0, 0, 0}, {test::Disconnect()});
  EXPECT_EQ(test::ReadFileBytes(outPath), expected.DemoBytes());
}

}  // namespace
}  // namespace kel::msg
