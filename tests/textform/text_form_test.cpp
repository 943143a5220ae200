/*
 * Tests the text form of demos at the library level. TextOf writes a demo's text through WriteText
 * into a deliberately small OutputBuffer. BuildOf turns text back into demo bytes with BuildDemo
 * and renders any fault as "LINE:COLUMN: what". The round-trip cases cover whole, truncated,
 * damaged and random demos, and each must rebuild to the exact same bytes; damage appears as raw
 * lines and a tail section. Further tests pin the exact fault messages and columns, and how the
 * kRefuse, kFit and kKeep block options treat empty and over-long blocks, including blocks hidden
 * in the tail. They also check that LooksLikeDemo tells a demo from text without consuming any
 * input.
 */
#include "textform/text_form.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "tiny_demo.h"

namespace kel::textform {
namespace {

using test::Bytes;
using test::TinyDemo;

// A non-empty problem from WriteText means the bytes were not taken as a demo. The returned text
// is whatever reached the stream.
std::string TextOf(const Bytes& demo, std::string* problem = nullptr) {
  std::ostringstream out;
  msg::DemoReader in;
  in.OpenMemory({demo.data(), demo.size()});
  // A 64-byte buffer means most lines are split across flushes, which exercises the buffer's
  // boundary handling.
  OutputBuffer text(out, 64);  // small, so lines cross the buffer's edge
  const std::string p = WriteText(in, text, nullptr);
  // Flush runs before out.str() is taken, so bytes still held in the buffer reach the stream.
  text.Flush();
  if (problem != nullptr) *problem = p;
  return out.str();
}

// The demo that `text` describes; on a fault, the "LINE:COLUMN: what" line.
// Blocks are kept as the text says unless `blocks` says otherwise; what
// kFit does is added to `fitted`.
Bytes BuildOf(const std::string& text, std::string* fault = nullptr,
              BuildOptions::Blocks blocks = BuildOptions::Blocks::kKeep, std::string* fitted = nullptr) {
  std::ostringstream out;
  // The text's characters are viewed as unsigned bytes. The string must outlive the InputBuffer.
  InputBuffer in(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  TextError error;
  BuildOptions options;
  options.blocks = blocks;
  // Each note is appended in the same "LINE:COLUMN: what" form as a fault but ends with a newline,
  // so several notes compare as one string.
  options.fitted = [&](const TextError& e) {
    if (fitted != nullptr) *fitted += std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.what + "\n";
  };
  const bool built = BuildDemo(in, out, options, &error, nullptr);
  if (fault != nullptr)
    *fault = built ? "" : std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.what;
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

// Appends bytes after the last block, to make stray tails and hand-built block headers.
Bytes WithTail(Bytes demo, const Bytes& tail) {
  demo.insert(demo.end(), tail.begin(), tail.end());
  return demo;
}

// Every kind of message the tiny demos make, in one block.
Bytes EveryMessage() {
  using namespace test;
  // Every field is set here, while EntityUpdate(1, {}) below sets none, so both extremes of an
  // entity update are covered. The coordinates are multiples of 1/8, and 4095.875 is the top of
  // the eighths range pinned in value_text_test.
  EntityFields all;
  all.model = 1;
  all.frame = 2;
  all.colormap = 3;
  all.skin = 4;
  all.effects = 5;
  all.x = -10.5f;
  all.y = 20.125f;
  all.z = 4095.875f;
  all.a0 = 1;
  all.a1 = 128;
  all.a2 = 255;
  all.isNew = true;
  all.longEntity = true;
  // The first block's angles include -0 to check that the sign bit survives. The second block uses
  // the smallest positive denormal 1e-45 and the largest finite float 3.4028235e38.
  return TinyDemo()
      .AddBlock({0.0f, 90.5f, -0.0f},
                {Nop(),
                 Disconnect(),
                 UpdateStat(0, 100),
                 UpdateStat(1, std::nullopt),
                 Version(15),
                 SetView(1),
                 Sound(3, 200, 64, 2, 7, 9, 1.5f, -2.0f, 3.25f),
                 Sound(0, 0, 0, 0, 8191, 1, 0, 0, 0),
                 Time(1.5f),
                 PrintMsg("hi \"there\"\n\x01\x7f\xa2"),
                 StuffText("reconnect\n"),
                 SetAngle(1, 2, 3),
                 ServerInfo(15, 8, 1, "The Arena", {"maps/arena.bsp", "progs/player.mdl"}, {"weapons/r_exp3.wav"}),
                 LightStyle(0, "m"),
                 UpdateName(0, "Player\x80\xff"),
                 UpdateFrags(0, -3),
                 StopSound(17),
                 UpdateColors(1, 0x4F),
                 Particle(1, 2, 3, -1, 0, 127, 73, 20),
                 Damage(3, 4, 1, 2, 3)})
      .AddBlock({1e-45f, 3.4028235e38f, -1.0f},
                {SpawnStatic(1, 0, 0, 0, 1, 2, 3, 4, 5, 6), SpawnBinary(),
                 SpawnBaseline(447, 2, 0, 1, 0, -1, 0, -2, 64, -3, 255), TempEntity(3, {1, 0, 2, 0, 3, 0}), SetPause(1),
                 SignonNum(2), CenterPrint("Block 7"), KilledMonster(), FoundSecret(),
                 SpawnStaticSound(1, 2, 3, 4, 255, 2), Intermission(), Finale("the end"), CdTrack(2, 3), SellScreen(),
                 EntityUpdate(1, {}), EntityUpdate(300, all), CameraUpdate()})
      .DemoBytes();
}

// A fixed seed makes the "random" bytes the same on every run; each byte is the low 8 bits of one
// mt19937 output.
Bytes RandomBytes(uint32_t seed, size_t n) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(random());
  return b;
}

struct RoundTripCase {
  const char* name;
  Bytes demo;
};

std::vector<RoundTripCase> RoundTripCases() {
  using namespace test;
  const Bytes every = EveryMessage();
  Bytes cutInside = TinyDemo().AddBlock({0, 0, 0}, {Time(2.0f), Bytes{0x06, 0x03, 0x10}}).DemoBytes();
  Bytes unterminated = TinyDemo().AddBlock({0, 0, 0}, {Bytes{0x08, 'a', 'b'}}).DemoBytes();
  Bytes unknown =
      TinyDemo().AddBlock({0, 0, 0}, {Time(1), Bytes{0x22, 0x00, 0x7F}}).AddBlock({0, 0, 0}, {Nop()}).DemoBytes();
  Bytes random = TinyDemo()
                     .AddBlock({0, 0, 0}, {RandomBytes(1, 300)})
                     .AddBlock({1, 2, 3}, {RandomBytes(2, 5000)})
                     .AddBlock({0, 0, 0}, {RandomBytes(3, 1)})
                     .DemoBytes();
  // The tail is shaped like one more block: four length bytes, twelve bytes where the tail test
  // puts the view angles, then one byte. FF FF FF FF makes the length negative; in pastEnd, a
  // length of 0x10 is followed by only one byte.
  Bytes negative = WithTail(TinyDemo().AddBlock({0, 0, 0}, {Nop()}).DemoBytes(),
                            {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x01});
  Bytes pastEnd = WithTail(TinyDemo().AddBlock({0, 0, 0}, {Nop()}).DemoBytes(),
                           {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
  // Each case pairs a name shown on failure with demo bytes, many of which only --keep-damage
  // style output can reproduce.
  return {
      {"every message", every},
      {"truncated by five bytes", Bytes(every.begin(), every.end() - 5)},
      {"truncated inside the header block", Bytes(every.begin(), every.begin() + 10)},
      {"message cut by the block's end", cutInside},
      {"string cut by the block's end", unterminated},
      {"unknown message types", unknown},
      {"random bytes in blocks", random},
      {"negative block length", negative},
      {"block past the end of the file", pastEnd},
      {"stray bytes after the last block", WithTail(every, {0x01, 0x02, 0x03})},
      {"header line only", TinyDemo().DemoBytes()},
      {"header with a carriage return", TinyDemo("12\r\n").AddBlock({0, 0, 0}, {Time(0)}).DemoBytes()},
      {"odd header bytes", TinyDemo("\x01\"\\\xff\n").AddNoopBlock(3).DemoBytes()},
      {"zero byte in the header", TinyDemo(std::string("1\0\n", 3)).AddNoopBlock(1).DemoBytes()},
      {"empty block", TinyDemo().AddBlock({0, 0, 0}, {}).AddNoopBlock(0).DemoBytes()},
      {"odd view angles", TinyDemo()
                              .AddBlock({std::bit_cast<float>(0x7FC00001u), std::bit_cast<float>(0xFF800000u),
                                         std::bit_cast<float>(0x80000000u)},
                                        {Nop()})
                              .DemoBytes()},
  };
}

TEST(TextFormTest, EveryDemoBuildsBackToTheSameBytes) {
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.name);
    std::string problem, fault;
    const std::string text = TextOf(c.demo, &problem);
    // ASSERT rather than EXPECT: with a problem, the text is empty and the build comparison would
    // be meaningless.
    ASSERT_EQ(problem, "");
    // The default kKeep option is used, so empty and damaged blocks must come back as they were;
    // the text is printed on failure.
    EXPECT_EQ(BuildOf(text, &fault), c.demo) << text;
    EXPECT_EQ(fault, "");
  }
}

TEST(TextFormTest, ManyBlocksRoundTrip) {
  TinyDemo demo;
  // 61,000 blocks push the text through the small output buffer many times. Block i gets view
  // angles (i, 0.5, -0), so the last block's line reads "block 60999 60999 0.5 -0".
  for (int i = 0; i < 61000; ++i)
    demo.AddBlock({static_cast<float>(i), 0.5f, -0.0f}, {test::Time(static_cast<float>(i) * 0.1f), test::Nop()});
  const Bytes bytes = demo.DemoBytes();
  std::string fault;
  const std::string text = TextOf(bytes);
  EXPECT_NE(text.find("\nblock 60999 60999 0.5 -0\n"), std::string::npos);
  EXPECT_EQ(BuildOf(text, &fault), bytes);
  EXPECT_EQ(fault, "");
}

TEST(TextFormTest, AFileWithoutAHeaderLineIsNoDemo) {
  std::string problem;
  // Sixteen digits followed by a line feed: the line feed is the seventeenth byte, so no line feed
  // falls within the first 16 bytes. An empty input fails the same way.
  EXPECT_EQ(TextOf({'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6', '\n'}, &problem),
            "");
  EXPECT_EQ(problem, "is not a demo file (no line feed in its first 16 bytes)");
  EXPECT_EQ(TextOf({}, &problem), "");
  EXPECT_EQ(problem, "is not a demo file (no line feed in its first 16 bytes)");
}

TEST(TextFormTest, DamageShowsAsRawLinesAndATail) {
  const Bytes demo = WithTail(TinyDemo("2\n").AddBlock({0, 1, 2}, {Bytes{0x22, 0x7F}}).DemoBytes(), {0xAB});
  // Bytes that do not decode become a "raw" line of lowercase hex pairs. Bytes after the last
  // block follow a "tail" line.
  EXPECT_EQ(TextOf(demo),
            "header \"2\\n\"\n"
            "block 0 0 1 2\n"
            "raw 22 7f\n"
            "tail\n"
            "raw ab\n");
}

TEST(TextFormTest, BlockLengthsFollowTheLines) {
  // Lines removed, added and joined: the lengths are counted again.
  const std::string text =
      "# a comment\n"
      "header \"-1\\n\"\n"
      "\n"
      "block 0 0 0 0\n"
      "raw 01 01\n"
      "  raw 01\r\n"
      "block 7 1 2 3\n"
      "block 1 0 0 0\n"
      "raw 01\n"
      "tail\n"
      "raw 0A 0b\n"
      "raw ff";
  // Block 0 gets three bytes from two raw lines. "block 7 1 2 3" becomes an empty block with
  // angles (1, 2, 3), so the number on a block line is not stored in the bytes. Comments, blank
  // lines, leading spaces, a CRLF ending, uppercase hex and a last line with no line feed are all
  // accepted.
  const Bytes expected =
      WithTail(TinyDemo().AddNoopBlock(3).AddBlock({1, 2, 3}, {}).AddNoopBlock(1).DemoBytes(), {0x0A, 0x0B, 0xFF});
  std::string fault;
  EXPECT_EQ(BuildOf(text, &fault), expected);
  EXPECT_EQ(fault, "");
}

// Columns count from 1 and mark where the fault starts. In "block 0 0 0 1e40", column 13 is the
// fourth field. In "block 0 0 0", column 12 is just past the line's last character. In "raw
// 01,02", column 7 is the comma.
TEST(TextFormTest, FaultsNameTheLineAndColumn) {
  struct Case {
    std::string text, fault;
  };
  const std::string h = "header \"-1\\n\"\n";
  // The 17-digit header fails because, with its line feed, it is 18 bytes, over the limit of 16.
  const Case cases[] = {
      {"", "1:1: no header line (the text is empty)"},
      {"block 0 0 0 0\n", "1:1: the text must start with a header line (header \"-1\\n\")"},
      {"header -1\n", "1:8: the header line is a quoted string (header \"-1\\n\")"},
      {"header \"-1\"\n", "1:8: a header line ends with its only \\n"},
      {"header \"a\\nb\\n\"\n", "1:8: a header line ends with its only \\n"},
      {"header \"12345678901234567\\n\"\n", "1:8: a header line holds at most 16 bytes"},
      {"header \"-1\\n\" x\n", "1:15: unexpected text at the end of the line"},
      {"header \"-1\\n\n", "1:13: string not closed (a '\"' is missing)"},
      {h + "header \"-1\\n\"\n", "2:1: a second header line"},
      {h + "raw 01\n", "2:1: raw bytes before the first block line"},
      {h + "nop\n", "2:1: message before the first block line"},
      {h + "block 0 0 0\n", "2:12: three view angles missing"},
      {h + "block x 0 0 0\n", "2:7: not a valid block number"},
      {h + "block -1 0 0 0\n", "2:7: block number out of range"},
      {h + "block 0 0 0 1e40\n", "2:13: view angle out of range"},
      {h + "block 0 0 0 zero\n", "2:13: not a valid view angle"},
      {h + "block 0 0 0 0 0\n", "2:15: unexpected text at the end of the line"},
      {h + "block 0 0 0 0\nraw 1\n", "3:5: raw bytes are pairs of hex digits"},
      {h + "block 0 0 0 0\nraw 01 0g\n", "3:8: raw bytes are pairs of hex digits"},
      {h + "block 0 0 0 0\nraw 01,02\n", "3:7: raw bytes are pairs of hex digits"},
      {h + "block 0 0 0 0\nfrobnicate x=1\n", "3:1: unknown message 'frobnicate'"},
      {h + "block 0 0 0 0\n=\n", "3:1: unexpected '=' where a line kind should be"},
      {h + "tail\nblock 0 0 0 0\n", "3:1: only raw lines may follow the tail line"},
      {h + "tail x\n", "2:6: unexpected text at the end of the line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string fault;
    BuildOf(c.text, &fault);
    EXPECT_EQ(fault, c.fault);
  }
}

// Blocks a player would not take: refused by default, fitted with
// --fit-blocks (split at message lines, empty ones left out).
TEST(TextFormTest, EmptyAndOverLongBlocksAreRefusedOrFitted) {
  using namespace test;
  std::vector<Bytes> prints;
  for (int k = 0; k < 70; ++k) prints.push_back(PrintMsg(std::string(1000, static_cast<char>('a' + k % 26))));
  const std::vector<Bytes> first(prints.begin(), prints.begin() + 63), rest(prints.begin() + 63, prints.end());
  const Bytes raw = Cat({Bytes{0x30, 1, 2}, PrintMsg(std::string(30000, 'x'))});  // unknown, so raw lines
  std::vector<Bytes> many;
  for (int k = 0; k < 130; ++k) many.push_back(PrintMsg(std::string(1000, 'n')));
  struct Case {
    const char* name;
    Bytes demo;
    std::string refused;
    // For the last two cases --fit-blocks fails too: one message or one run of raw lines alone is
    // larger than a block may be, and `notes` then holds the fault instead.
    Bytes fitted;  // empty when --fit-blocks refuses too
    std::string notes;
  };
  const Case cases[] = {
      {"empty blocks", TinyDemo().AddBlock({1, 2, 3}, {}).AddNoopBlock(2).AddBlock({0, 0, 0}, {}).DemoBytes(),
       "2:1: block 0 holds no message; a player stops at an empty block (--fit-blocks leaves it out)",
       TinyDemo().AddNoopBlock(2).DemoBytes(),
       "2:1: block 0 holds no message; left out\n6:1: block 2 holds no message; left out\n"},
      {"over 64,000 bytes", TinyDemo().AddBlock({4, 5, 6}, prints).DemoBytes(),
       "2:1: block 0 passes 64,000 bytes of messages at line 66; a player takes at most 64,000 (--fit-blocks splits "
       "it)",
       TinyDemo().AddBlock({4, 5, 6}, first).AddBlock({4, 5, 6}, rest).DemoBytes(),
       "2:1: block 0 holds 70140 bytes of messages; split into 2 blocks\n"},
      {"raw lines stay together", TinyDemo().AddBlock({0, 0, 0}, {PrintMsg(std::string(40000, 'r')), raw}).DemoBytes(),
       "2:1: block 0 passes 64,000 bytes of messages at line 753; a player takes at most 64,000 (--fit-blocks "
       "splits it)",
       TinyDemo().AddBlock({0, 0, 0}, {PrintMsg(std::string(40000, 'r'))}).AddBlock({0, 0, 0}, {raw}).DemoBytes(),
       "2:1: block 0 holds 70007 bytes of messages; split into 2 blocks\n"},
      {"split three times", TinyDemo().AddBlock({1, 1, 1}, many).DemoBytes(),
       "2:1: block 0 passes 64,000 bytes of messages at line 66; a player takes at most 64,000 (--fit-blocks splits "
       "it)",
       TinyDemo()
           .AddBlock({1, 1, 1}, std::vector<Bytes>(many.begin(), many.begin() + 63))
           .AddBlock({1, 1, 1}, std::vector<Bytes>(many.begin() + 63, many.begin() + 126))
           .AddBlock({1, 1, 1}, std::vector<Bytes>(many.begin() + 126, many.end()))
           .DemoBytes(),
       "2:1: block 0 holds 130260 bytes of messages; split into 3 blocks\n"},
      {"one message over 64,000 bytes",
       TinyDemo().AddBlock({0, 0, 0}, {Nop(), PrintMsg(std::string(64000, 'm'))}).DemoBytes(),
       "2:1: block 0 passes 64,000 bytes of messages at line 4; a player takes at most 64,000 (--fit-blocks splits it)",
       {},
       "4:1: a message of 64002 bytes; a player takes at most 64,000 in a block, so it cannot be split off"},
      {"raw lines over 64,000 bytes",
       TinyDemo().AddBlock({0, 0, 0}, {Cat({Bytes{0x30}, Bytes(64000, 0)})}).DemoBytes(),
       "2:1: block 0 passes 64,000 bytes of messages at line 2003; a player takes at most 64,000 (--fit-blocks "
       "splits it)",
       {},
       "2003:1: raw lines in a row pass 64,000 bytes; a player takes at most 64,000 in a block, so it cannot be split "
       "off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = TextOf(c.demo);
    ASSERT_NE(text, "");
    std::string fault, notes;
    // kRefuse is the default when no block option is given, as the command test shows.
    BuildOf(text, &fault, BuildOptions::Blocks::kRefuse);
    EXPECT_EQ(fault, c.refused);
    const Bytes fitted = BuildOf(text, &fault, BuildOptions::Blocks::kFit, &notes);
    if (c.fitted.empty()) {
      EXPECT_EQ(fault, c.notes);
    } else {
      EXPECT_EQ(fault, "");
      EXPECT_EQ(fitted, c.fitted);
      EXPECT_EQ(notes, c.notes);
    }
    // Under kKeep, every case rebuilds exactly, including blocks no player would take.
    EXPECT_EQ(BuildOf(text, &fault), c.demo);  // kept as they are
  }
}

// The tail's bytes as a player reads them: a whole block there that a
// player refuses is refused like a block line, unless --keep-damage; the
// cut-short ends --text writes after a tail line still build.
TEST(TextFormTest, ATailThatMakesABlockAPlayerRefusesIsRefused) {
  const std::string h = "header \"-1\\n\"\nblock 0 0 0 0\nnop\ntail\n";
  const std::string angles = " 00 00 00 00 00 00 00 00 00 00 00 00";
  // The four length bytes 01 fa 00 00 give 0xFA01 = 64,001, per the existing comment. The 2000
  // lines of 32 bytes below give 64,000 bytes, and "raw 01" adds the last one.
  std::string over = "raw 01 fa 00 00" + angles + "\n";  // 64,001 message bytes follow
  for (int k = 0; k < 2000; ++k) {
    over += "raw";
    for (int b = 0; b < 32; ++b) over += " 01";
    over += "\n";
  }
  over += "raw 01\n";  // the 64,001st
  struct Case {
    const char* name;
    std::string tail, fault;
  };
  const Case cases[] = {
      {"a block of length 0", "raw 00 00 00 00" + angles + "\n",
       "5:1: the raw bytes after the tail line make a block of length 0; a player stops at an empty block "
       "(--keep-damage writes it)"},
      {"a block of length 0 over three lines, after a sound block",
       "raw 01 00 00 00" + angles + " 01\nraw 00 00\nraw 00 00" + angles + "\n",
       "7:1: the raw bytes after the tail line make a block of length 0; a player stops at an empty block "
       "(--keep-damage writes it)"},
      {"a block of 64,001 bytes", over,
       "2006:1: the raw bytes after the tail line make a block of 64001 bytes; a player takes at most 64,000 "
       "(--keep-damage writes it)"},
      {"a block of 64,000 bytes, cut short", "raw 00 fa 00 00" + angles + " 01 02\n", ""},
      {"a negative length ends the walk", "raw ff ff ff ff" + angles + "\nraw 00 00 00 00" + angles + "\n", ""},
      {"stray bytes", "raw 00 00 00\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = h + c.tail;
    // kFit cannot split tail bytes, so it refuses exactly as kRefuse does.
    for (const auto blocks : {BuildOptions::Blocks::kRefuse, BuildOptions::Blocks::kFit}) {
      std::string fault;
      BuildOf(text, &fault, blocks);
      EXPECT_EQ(fault, c.fault);
    }
    std::string fault;
    const Bytes kept = BuildOf(text, &fault);
    EXPECT_EQ(fault, "");
    std::string problem;
    // The text of the kept demo builds back to the same bytes, so --keep-damage output
    // round-trips.
    EXPECT_EQ(BuildOf(TextOf(kept, &problem), &fault), kept);  // --keep-damage writes it exactly
  }
}

// A demo given where its text belongs is told apart from a text, whose
// first line may be short too but which never holds a zero byte.
TEST(TextFormTest, ADemoIsToldFromAText) {
  using namespace test;
  struct Case {
    const char* name;
    Bytes bytes;
    bool demo;
  };
  // The text form of a real demo serves as a case that must not be taken for a demo.
  const std::string text = TextOf(EveryMessage());
  const Case cases[] = {
      {"a demo", EveryMessage(), true},
      {"odd header bytes", TinyDemo("\x01\"\\\xff\n").AddNoopBlock(3).DemoBytes(), true},
      {"an empty first block", TinyDemo().AddBlock({0, 0, 0}, {}).DemoBytes(), true},
      {"its text", Bytes(text.begin(), text.end()), false},
      {"a short comment first", Bytes{'#', '\n', 'h', 'e', 'a', 'd', 'e', 'r', ' '}, false},
      {"a header line alone", TinyDemo().DemoBytes(), false},
      {"nothing", Bytes{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputBuffer in(std::span<const uint8_t>(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(LooksLikeDemo(in), c.demo);
    // Consumed() stays 0, so the same buffer can then be read from its start as a demo or as text.
    EXPECT_EQ(in.Consumed(), 0);
  }
}

TEST(TextFormTest, TinyFloatsRoundToZeroOrADenormal) {
  const std::string h = "header \"-1\\n\"\nblock 0 0 0 0\n";
  std::string fault;
  // 1e-50 is below half the least denormal and becomes +0. -1e-40 stays a negative denormal.
  EXPECT_EQ(BuildOf(h + "time seconds=1e-50\ntime seconds=-1e-40\n", &fault),
            TinyDemo().AddBlock({0, 0, 0}, {test::Time(0.0f), test::Time(-1e-40f)}).DemoBytes());
  EXPECT_EQ(fault, "");
  BuildOf(h + "time seconds=3.5e38\n", &fault);
  // 3.5e38 is past the largest float. Column 14 is the first character after "seconds=".
  EXPECT_EQ(fault, "3:14: seconds: out of range");
}

}  // namespace
}  // namespace kel::textform
