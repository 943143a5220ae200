// The built program end to end: big generated demos, damaged ones, and a text
// edited by hand that the single-letter switches then index and walk.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "../cli/cli_support.h"

namespace kel::test {
namespace {

// Runs the built binary as a child process with these arguments and returns its outcome.
Outcome Kel(const std::vector<std::string>& args) {
  return RunChild(KEL_BINARY, args, [] { return true; });
}

size_t LoadLength(const Bytes& b, size_t at) {
  // Reads the four bytes at at as a little-endian unsigned length: 10 00 00 00 gives 16, and 00 01
  // 00 00 gives 256.
  return size_t{b[at]} | size_t{b[at + 1]} << 8 | size_t{b[at + 2]} << 16 | size_t{b[at + 3]} << 24;
}

void Replace(std::string& line, const std::string& from, const std::string& to) {
  const size_t at = line.find(from);
  // Replaces only the first occurrence; a line without from is left as it is.
  if (at != std::string::npos) line.replace(at, from.size(), to);
}

std::string ReadAll(const std::string& path) {
  // Binary mode keeps every byte as it is in the file, with no newline translation.
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(TextBinaryTest, AGeneratedDemoOfSixtyOneThousandBlocksRoundTrips) {
  ScratchDir dir;
  ASSERT_EQ(RunChild(KELGEN_BINARY, {"big", "61000"}, [] { return true; }).status, 0);
  ASSERT_EQ(Kel({"--text", "big.dem", "big.txt"}).status, 0);
  const std::string text = ReadAll("big.txt");
  // Block numbers start at 0, so the last of 61000 blocks is 60999; no raw line means that every
  // message decoded.
  EXPECT_NE(text.find("\nblock 60999 "), std::string::npos);
  EXPECT_EQ(text.find("\nraw "), std::string::npos);
  ASSERT_EQ(Kel({"--build", "big.txt", "back.dem"}).status, 0);
  EXPECT_TRUE(ReadFileBytes("back.dem") == ReadFileBytes("big.dem"));

  // The same demo damaged: bytes changed inside blocks, then cut short.
  Bytes damaged = ReadFileBytes("big.dem");
  std::mt19937 random(7);
  // The fixed seed makes the same 300 bytes change on every run; indices start at 3, so the first
  // three bytes are never changed. The 777-byte cut that follows ends the demo partway through.
  for (int k = 0; k < 300; ++k) damaged[3 + random() % (damaged.size() - 3)] = static_cast<uint8_t>(random());
  damaged.resize(damaged.size() - 777);
  WriteFileBytes("bad.dem", damaged);
  ASSERT_EQ(Kel({"--text", "bad.dem", "bad.txt"}).status, 0);
  // The damaged text holds raw lines, yet building it must give back the damaged bytes exactly.
  EXPECT_NE(ReadAll("bad.txt").find("\nraw "), std::string::npos);
  ASSERT_EQ(Kel({"--build", "bad.txt", "bad2.dem"}).status, 0);
  EXPECT_TRUE(ReadFileBytes("bad2.dem") == damaged);

  // A broken length early on: megabytes of tail, read in several pieces,
  // still come out as whole raw lines and build back.
  Bytes tailed = ReadFileBytes("big.dem");
  // Adds 3 and 16 to the four-byte length read at offset 3, so a length of 40 gives 59. Writing
  // 0xFF over the four bytes there leaves no later block in the text, as the check for block 1
  // shows.
  const size_t second = 3 + 16 + static_cast<size_t>(LoadLength(tailed, 3));
  for (size_t k = 0; k < 4; ++k) tailed[second + k] = 0xFF;
  WriteFileBytes("tailed.dem", tailed);
  ASSERT_EQ(Kel({"--text", "tailed.dem", "tailed.txt"}).status, 0);
  const std::string tail = ReadAll("tailed.txt");
  const size_t start = tail.find("\ntail\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(tail.find("\nblock 1 "), std::string::npos);
  size_t shortLines = 0;
  for (size_t at = start + 6; at < tail.size();) {
    const size_t end = tail.find('\n', at);
    // A full tail line is "raw " plus 32 bytes of two hex digits each, joined by single spaces: 4
    // + 3 * 32 - 1 = 99 characters. Only the last line may be shorter.
    if (end - at != 4 + 3 * 32 - 1) ++shortLines;
    at = end + 1;
  }
  EXPECT_EQ(shortLines, 1u);  // the last one
  ASSERT_EQ(Kel({"--build", "tailed.txt", "tailed2.dem"}).status, 0);
  EXPECT_TRUE(ReadFileBytes("tailed2.dem") == tailed);
}

TEST(TextBinaryTest, AnEditedTextBuildsADemoTheSwitchesWalkInStep) {
  ScratchDir dir;
  EntityFields moved;
  moved.x = 100;
  moved.y = -50.5f;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {ServerInfo(15, 8, 1, "A", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}),
                            SpawnBaseline(7, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0), SignonNum(1)});
  demo.AddBlock({0, 0, 0}, {UpdateName(0, "Alice"), Time(0.5f), Sound(1, 200, 0, 1, 7, 1, 0, 0, 0),
                            EntityUpdate(7, moved), Sound(1, 200, 0, 1, 8, 1, 0, 0, 0)});
  demo.AddBlock({0, 0, 0}, {Time(0.6f), Sound(0, 0, 0, 2, 7, 1, 1, 2, 3), EntityUpdate(7, moved)});
  demo.Write(".", "x", false);
  ASSERT_EQ(Kel({"--text", "x.dem", "x.txt"}).status, 0);

  // Rename the player, remove every sound of entity 7, move entity 7.
  std::istringstream lines(ReadAll("x.txt"));
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    // Drops both sound lines of entity 7 and keeps the one for entity 8.
    if (line.starts_with("sound ") && line.find(" entity=7 ") != std::string::npos) continue;
    // The new name holds the escapes \x80 and \", which the build must turn into the raw bytes
    // that the expected UpdateName carries.
    Replace(line, "name=\"Alice\"", R"(name="Bob \x80the \"2nd\"")");
    // -4000.3 cannot be stored exactly: times 8 it is -32002.4, which truncates to -32002, or
    // -4000.25 once divided back by 8.
    Replace(line, "x=100 y=-50.5", "x=-4000.3 y=12");
    text += line + "\n";
  }
  std::ofstream("y.txt", std::ios::binary) << text;
  ASSERT_EQ(Kel({"--build", "y.txt"}).status, 0);

  const Bytes built = ReadFileBytes("y.dem");
  TinyDemo expected;
  EntityFields there;
  there.x = -4000.25f;  // truncated toward zero to a whole eighth
  there.y = 12;
  expected.AddBlock({0, 0, 0}, {ServerInfo(15, 8, 1, "A", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}),
                                SpawnBaseline(7, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0), SignonNum(1)});
  expected.AddBlock({0, 0, 0}, {UpdateName(0, "Bob \x80the \"2nd\""), Time(0.5f), EntityUpdate(7, there),
                                Sound(1, 200, 0, 1, 8, 1, 0, 0, 0)});
  expected.AddBlock({0, 0, 0}, {Time(0.6f), EntityUpdate(7, there)});
  EXPECT_TRUE(built == expected.DemoBytes());

  // Indexing the built demo must not stop inside a block, and it must write the same .blk file
  // that the expected demo gives.
  const Outcome indexed = Kel({"-t", "y"});
  EXPECT_EQ(indexed.status, 0);
  EXPECT_EQ(indexed.out.find("Demo ends inside block"), std::string::npos) << indexed.out;
  EXPECT_TRUE(ReadFileBytes("y.blk") == expected.Blockfile());
  // Walking with 0 and with 21 must both stay in step, and the second walk's output must show the
  // new name with its 0x80 byte.
  const Outcome walked = Kel({"-s", "y", "0"});
  EXPECT_EQ(walked.status, 0);
  EXPECT_EQ(walked.out.find("out of step"), std::string::npos) << walked.out;
  const Outcome shown = Kel({"-s", "y", "21"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out.find("out of step"), std::string::npos);
  EXPECT_NE(shown.out.find("Bob \x80the \"2nd\""), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace kel::test
