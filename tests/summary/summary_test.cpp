/*
 * Checks that SummariseFile reads a demo file into a verdict::DemoSummary, that FormatText and
 * FormatJson render that summary, that Cp437ToUtf8 turns game text into printable UTF-8, and that
 * SummariseSplit gives the one-thread result. The summary covers size, header line and CD track,
 * block count, clean end, whether it plays, the verdict and per-kind problem counts. Each demo is
 * built in memory with TinyDemo, written into a Scratch directory and read back by path. The split
 * tests first take the one-thread summary as the expected output. They then start a second thread
 * at each block start and at offsets near it, and compare the two outputs byte for byte.
 */
#include "summary/summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "command/code_page.h"
#include "message/message.h"
#include "summary/info_format.h"
#include "summary_support.h"

namespace kel::summary {
namespace {

using test::Bytes;
using test::TinyDemo;

// One demo and every summary field expected of it; the test loops over all cases in one directory,
// so each case gets its own trace name.
struct VerdictCase {
  const char* name;
  Bytes bytes;
  int32_t blocks;
  bool cleanEnd;
  bool plays;
  const char* verdict;
  // A shorter brace list zero-fills the rest of the array, so most cases give only the first five
  // kinds and the early-DISCONNECT cases reach the seventeenth.
  std::array<int64_t, verdict::kProblemKinds>
      counts;  // by verdict::ProblemKind: zero length, over 64,000, undecodable, cut, ...
};

// Blocks count only complete records. "cut" has one block plus a two-byte tail too short for a
// length field. Cut and no-DISCONNECT problems can stand beside a verdict of "plays to the end"
// when a DISCONNECT has already been read. The early-DISCONNECT cases each count a missing final
// DISCONNECT as well, since the last block is a plain one.
std::vector<VerdictCase> VerdictCases() {
  // Of the two big blocks only the 64001-byte one is counted as over the limit, so exactly 64,000
  // bytes is still allowed; the verdict names block 0 as the stop.
  const Bytes over =
      TinyDemo().AddNoopBlock(64001).AddNoopBlock(64000).AddBlock({0, 0, 0}, {test::Disconnect()}).DemoBytes();
  return {
      {"plays",
       TinyDemo().AddNoopBlock(4).AddBlock({0, 0, 0}, {test::Disconnect()}).DemoBytes(),
       2,
       true,
       true,
       "plays to the end",
       {0, 0, 0, 0, 0}},
      {"no DISCONNECT",
       TinyDemo().AddNoopBlock(4).DemoBytes(),
       1,
       true,
       false,
       "never finishes: no DISCONNECT at the end",
       {0, 0, 0, 0, 1}},
      {"header only",
       TinyDemo().DemoBytes(),
       0,
       true,
       false,
       "never finishes: no DISCONNECT at the end",
       {0, 0, 0, 0, 1}},
      {"zero length",
       TinyDemo().AddNoopBlock(4).AddNoopBlock(0).AddBlock({0, 0, 0}, {test::Disconnect()}).DemoBytes(),
       3,
       true,
       false,
       "stops at block 1: length 0",
       {1, 0, 0, 0, 0}},
      {"over 64,000", over, 3, true, false, "stops at block 0: 64001 bytes, over 64,000", {0, 1, 0, 0, 0}},
      {"cut after DISCONNECT",
       TinyDemo().AddBlock({0, 0, 0}, {test::Disconnect()}).AddTail(test::RawBlock(50, Bytes(3, 1))).DemoBytes(),
       1,
       false,
       true,
       "plays to the end",
       {0, 0, 0, 1, 0}},
      {"cut",
       TinyDemo().AddNoopBlock(4).AddTail({1, 2}).DemoBytes(),
       1,
       false,
       false,
       "never finishes: no DISCONNECT at the end",
       {0, 0, 0, 1, 1}},
      {"early DISCONNECT",
       TinyDemo().AddBlock({0, 0, 0}, {test::Disconnect()}).AddNoopBlock(2).AddNoopBlock(0).DemoBytes(),
       3,
       true,
       false,
       "ends at the DISCONNECT in block 0; the 2 blocks after it never play",
       {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"one block after the DISCONNECT",
       TinyDemo().AddBlock({0, 0, 0}, {test::Disconnect()}).AddNoopBlock(2).DemoBytes(),
       2,
       true,
       false,
       "ends at the DISCONNECT in block 0; the 1 block after it never plays",
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
}

// Every case uses TinyDemo's default header, which the summary reports as line "-1" with CD track
// -1.
TEST(SummaryTest, VerdictAndProblemCountsOfEachKind) {
  test::Scratch dir;
  for (const VerdictCase& c : VerdictCases()) {
    SCOPED_TRACE(c.name);
    verdict::DemoSummary s;
    std::string error;
    // Each case overwrites the same "v.dem", since Write truncates the file before writing.
    ASSERT_TRUE(SummariseFile(dir.Write("v.dem", c.bytes), &s, &error)) << error;
    EXPECT_EQ(s.bytes, static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(s.header, "-1");
    EXPECT_EQ(s.cdTrack, -1);
    EXPECT_EQ(s.blocks, c.blocks);
    EXPECT_EQ(s.cleanEnd, c.cleanEnd);
    EXPECT_EQ(s.plays, c.plays);
    EXPECT_EQ(s.verdict, c.verdict);
    EXPECT_EQ(s.problemCounts, c.counts);
    // A verdict but "plays to the end" always has its problem.
    int64_t total = 0;
    for (const int64_t n : s.problemCounts) total += n;
    // Any demo that does not play must have at least one counted problem to explain its verdict.
    EXPECT_TRUE(s.plays || total > 0);
  }
}

// Explosion 2 and a beam of type 13 in a level of each protocol (and under
// 15 an update with the transparency floats), then more blocks: the demo
// plays to its end. The beam's source, 64, is the type byte 0x40 that a
// walk reading nothing after the sub-type would stop at.
TEST(SummaryTest, NewTempEntitiesAndTransparencyPlayToTheEnd) {
  // Protocol 15 and 666 carry no flags; the three 999 entries differ only in their flags word,
  // which is set on the SERVERINFO after construction.
  test::Scratch dir;
  const msg::Protocol protocols[] = {{15, 0}, {666, 0}, {999, 0x82}, {999, 0x08}, {999, 0x14}};
  for (const msg::Protocol& p : protocols) {
    SCOPED_TRACE(std::to_string(p.version) + " " + std::to_string(p.flags));
    const auto encode = [&p](const msg::Message& m) {
      Bytes b;
      msg::EncodeMessage(m, p, b);
      return b;
    };
    // The map name and sound list are built as string_views with explicit lengths so their
    // embedded zero bytes stay in the encoded strings.
    msg::ServerInfo info{
        p.version, 1, 0, "Level", {std::string_view("maps/a.bsp\0\0", 12)}, {std::string_view("\0", 1)}};
    info.flags = p.flags;
    TinyDemo demo;
    // Signon stages 1, 2 and 3 come in separate blocks before the frame that holds the new temp
    // entities.
    demo.AddBlock({0, 0, 0}, {encode(info), test::SignonNum(1)});
    demo.AddBlock({0, 0, 0}, {test::SignonNum(2)});
    demo.AddBlock({0, 0, 0}, {test::SignonNum(3)});
    std::vector<Bytes> frame = {test::Time(1.0f), encode(msg::TempEntity{13, 64, {8, 16, 24}, {-8, -16, -24}}),
                                encode(msg::TempEntity{12, 0, {8, 16, 24}, {}, 208, 8})};
    // The raw update is added only for protocol 15, as the comment above the test says; its bytes
    // go into the frame unchanged.
    if (p.version == 15) frame.push_back({0x81, 0x80, 9, 0, 0, 0, 0x40, 0, 0, 0, 0x3F, 0x40, 0, 0x80, 0x3F});
    frame.push_back(test::Nop());
    demo.AddBlock({0, 0, 0}, frame);
    for (int k = 0; k < 5; ++k) demo.AddBlock({0, 0, 0}, {test::Time(1.5f + static_cast<float>(k)), test::Nop()});
    demo.AddBlock({0, 0, 0}, {test::Disconnect()});
    verdict::DemoSummary s;
    std::string error;
    ASSERT_TRUE(SummariseFile(dir.Write("t.dem", demo.DemoBytes()), &s, &error)) << error;
    // Ten blocks: three signon blocks, the temp-entity frame, five Time blocks and the final
    // DISCONNECT.
    EXPECT_EQ(s.blocks, 10);
    EXPECT_TRUE(s.plays);
    EXPECT_EQ(s.verdict, "plays to the end");
    EXPECT_TRUE(s.problems.empty());
  }
}

// Each refused path must return false with exactly this message. The directory and missing-file
// cases take their text from the system error for the failed open or read.
TEST(SummaryTest, RefusesWhatIsNotADemo) {
  test::Scratch dir;
  // The 40-byte text file has no line feed anywhere, so it fails the check on the header line
  // within the first 16 bytes.
  const std::pair<std::string, const char*> cases[] = {
      {dir.Write("empty.dem", {}), "empty file, not a demo"},
      {dir.Write("text.dem", Bytes(40, 'a')), "not a demo (no line feed in its first 16 bytes)"},
      {dir.Path(), "is a directory"},
      {dir.File("missing.dem"), "No such file or directory"}};
  for (const auto& [path, why] : cases) {
    verdict::DemoSummary s;
    std::string error;
    EXPECT_FALSE(SummariseFile(path, &s, &error)) << path;
    EXPECT_EQ(error, why);
  }
}

// Damage of every block-level kind at once: at most ten of a kind listed,
// the rest counted, the first stop in the verdict.
Bytes Damaged() {
  // The three-byte header "3\r\n" puts block 0 at offset 3 and gives CD track 3.
  TinyDemo demo("3\r\n");
  // Block 0 has 16 + 2 = 18 bytes. The twelve zero-length blocks are 16 bytes each and sit at 21,
  // 37, ... 197. The 64500-byte block starts at 213, and the 16-byte tail with length -7 starts at
  // 213 + 16 + 64500 = 64729.
  demo.AddNoopBlock(2);
  for (int k = 0; k < 12; ++k) demo.AddNoopBlock(0);
  demo.AddNoopBlock(64500);
  return demo.AddTail(test::RawBlock(-7, {})).DemoBytes();
}

TEST(SummaryTest, TextListsTenOfAKindThenCountsTheRest) {
  test::Scratch dir;
  const std::string path = dir.Write("bad.dem", Damaged());
  verdict::DemoSummary s;
  std::string error;
  ASSERT_TRUE(SummariseFile(path, &s, &error)) << error;
  std::string zeros;
  for (int k = 1; k <= 10; ++k)
    zeros += "    block " + std::to_string(k) + " at offset " + std::to_string(3 + 18 + 16 * (k - 1)) + ": length 0\n";
  // Fifteen problems: twelve zero-length, one over-limit, one cut block and one missing
  // DISCONNECT. Only ten zero-length lines are listed and the other two are counted on the last
  // line. The playing time is zero because no block carries a Time message.
  EXPECT_EQ(FormatText("bad.dem", s),
            "bad.dem\n"
            "  bytes         64745\n"
            "  header line   3 (CD track 3)\n"
            "  blocks        14, then a cut block\n"
            "  playing time  0:00.000\n"
            "  verdict       stops at block 1: length 0\n"
            "  problems      15\n" +
                zeros +
                "    block 13 at offset 213: 64500 bytes, over 64,000\n"
                "    block 14 at offset 64729: 16 bytes left of a block of length -7\n"
                "    after block 13: no DISCONNECT at the end\n"
                "    and 2 more blocks of length 0\n");
}

// The JSON line must hold the same values as the text: 64729 + 16 = 64745 bytes, and the CD track
// as a number.
TEST(SummaryTest, JsonHoldsTheSameValues) {
  test::Scratch dir;
  const std::string path = dir.Write("bad.dem", Damaged());
  verdict::DemoSummary s;
  std::string error;
  ASSERT_TRUE(SummariseFile(path, &s, &error)) << error;
  const std::string line = FormatJson("bad.dem", s);
  // FormatJson writes one object on a single line, so its only line feed is the last byte.
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j["file"], "bad.dem");
  EXPECT_EQ(j["bytes"], 64745);
  EXPECT_EQ(j["header"], "3");
  EXPECT_EQ(j["cd_track"], 3);
  EXPECT_EQ(j["blocks"], 14);
  EXPECT_EQ(j["clean_end"], false);
  EXPECT_TRUE(j["levels"].empty());
  EXPECT_EQ(j["playing_time"], 0.0);
  EXPECT_EQ(j["plays"], false);
  EXPECT_EQ(j["verdict"], "stops at block 1: length 0");
  // The array holds only the 13 listed problems: entries 0 to 9 are zero-length, 10 is the
  // over-limit block, 11 the cut block and 12 the missing DISCONNECT. The full 15 appear only in
  // problem_counts.
  ASSERT_EQ(j["problems"].size(), 13u);
  EXPECT_EQ(j["problems"][0],
            nlohmann::json::parse(R"({"kind":"zero_length","block":1,"offset":21,"what":"length 0"})"));
  EXPECT_EQ(j["problems"][10]["kind"], "over_64000");
  EXPECT_EQ(j["problems"][11]["block"], 14);
  EXPECT_EQ(j["problems"][11]["offset"], 64729);
  // The missing-DISCONNECT problem is placed after a block rather than at one, so it has no offset
  // and the JSON gives null.
  EXPECT_TRUE(j["problems"][12]["offset"].is_null());
  // problem_counts names all seventeen kinds, zeros included, and counts every problem, not just
  // the listed ones.
  EXPECT_EQ(j["problem_counts"], nlohmann::json::parse(R"({"zero_length":12,"over_64000":1,"undecodable":0,
      "truncated":1,"no_disconnect":1,"bad_message":0,"player_slot":0,"entity_number":0,"model_number":0,
      "sound_number":0,"light_style":0,"stat_index":0,"precache_list":0,"static_entities":0,"temp_entity":0,
      "unknown_protocol":0,"early_disconnect":0})"));
}

// Each of the 256 byte values must map to text with no byte below 0x20 and no 0x7F, so control
// bytes such as NUL and ESC come out as printable glyphs. The result must also survive a JSON dump
// and parse unchanged.
TEST(SummaryTest, GameTextBecomesUtf8AndAnyStringIsValidJson) {
  EXPECT_EQ(command::Cp437ToUtf8("ab"), "ab");
  EXPECT_EQ(command::Cp437ToUtf8("\x82"), "\xC3\xA9");            // e acute
  EXPECT_EQ(command::Cp437ToUtf8("\x01"), "\xE2\x98\xBA");        // a smiling face, not a control byte
  EXPECT_EQ(command::Cp437ToUtf8("\x1B[2J"), "\xE2\x86\x90[2J");  // no terminal escape gets through
  EXPECT_EQ(command::Cp437ToUtf8(std::string("\0", 1)), "\xE2\x90\x80");
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  const std::string utf8 = command::Cp437ToUtf8(every);
  const nlohmann::json j = nlohmann::json::parse(nlohmann::json(utf8).dump());
  EXPECT_EQ(j.get<std::string>(), utf8);
  for (const unsigned char c : utf8) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
}

// The header line sets only the CD track and never stops the read. Decimal, CRLF-ended and "0x"
// hex lines give a number. A non-numeric or empty line gives no track, and the one block after the
// header is still counted.
TEST(SummaryTest, HeaderLineNumberAndOddHeaders) {
  test::Scratch dir;
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {"-1\n", -1}, {"2\n", 2}, {"12\r\n", 12}, {"0x10\n", 16}, {"abc\n", std::nullopt}, {"\n", std::nullopt}};
  for (const auto& [header, track] : cases) {
    SCOPED_TRACE(header);
    verdict::DemoSummary s;
    std::string error;
    ASSERT_TRUE(SummariseFile(dir.Write("h.dem", TinyDemo(header).AddNoopBlock(1).DemoBytes()), &s, &error));
    EXPECT_EQ(s.cdTrack, track);
    EXPECT_EQ(s.blocks, 1);
  }
}

// A SERVERINFO of protocol 999 with its flags word.
Bytes WideServerInfo(uint32_t flags, const std::string& map) {
  // The flags word goes in at offset 5, after the type byte and the four-byte version, and before
  // maxclients.
  Bytes b = test::ServerInfo(999, 4, 1, map, {"maps/" + map + ".bsp"}, {});
  Bytes word;
  test::PutLong(word, static_cast<int32_t>(flags));
  b.insert(b.begin() + 5, word.begin(), word.end());
  return b;
}

// A demo for the split test; when joinsAtEveryBlock is false, a second thread starting at a block
// start is not required to join.
struct SplitCase {
  const char* name;
  Bytes demo;
  bool joinsAtEveryBlock;  // every level in the first level's protocol
};

std::vector<SplitCase> SplitCases() {
  // Every level built with this lambda is protocol 15 with eight client slots and one model.
  const auto info = [](const char* map) {
    return test::ServerInfo(15, 8, 1, map, {std::string("maps/") + map + ".bsp"}, {});
  };
  // This byte names no message, so each block that holds it has an undecodable message.
  const Bytes unknown{0x23};  // names no message
  test::EntityFields modelTwo;
  modelTwo.model = 2;
  // Fourteen zero-length blocks, each followed by a block with the unknown byte, give more
  // problems of a kind than the ten that are listed.
  TinyDemo manyZero;
  manyZero.AddBlock({0, 0, 0}, {info("z"), test::Time(1.0f)});
  for (int k = 0; k < 14; ++k)
    manyZero.AddNoopBlock(0).AddBlock({0, 0, 0}, {test::Time(2.0f + static_cast<float>(k)), unknown});
  manyZero.AddBlock({0, 0, 0}, {test::Disconnect()});
  // The refusal case and the two mixed-protocol cases can have block starts where the second
  // thread's facts are not joined. In the mixed-protocol cases, the message that begins with 0x82
  // is two bytes longer in the 999 levels than in the protocol 15 ones.
  return {
      {"no level",
       TinyDemo()
           .AddBlock({0, 0, 0}, {test::Time(1.0f), test::UpdateName(0, "Ann"), test::KilledMonster()})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), test::UpdateStat(14, 9), test::KilledMonster()})
           .AddBlock({0, 0, 0}, {test::UpdateFrags(0, 4), test::FoundSecret()})
           .AddBlock({0, 0, 0}, {test::Time(3.5f), test::Intermission(), test::Time(4.0f)})
           .AddBlock({0, 0, 0}, {test::Disconnect()})
           .DemoBytes(),
       true},
      {"one level",
       TinyDemo()
           .AddBlock({0, 0, 0}, {info("one"), test::UpdateStat(12, 5), test::Time(50.0f)})
           .AddBlock({0, 0, 0}, {test::UpdateName(0, "Ann"), test::UpdateColors(0, 0x4D), test::Time(51.0f)})
           .AddBlock({0, 0, 0}, {test::SignonNum(3), test::UpdateName(3, "Bob")})
           .AddBlock({0, 0, 0}, {test::Time(1.0f), test::KilledMonster(), test::UpdateFrags(0, 3)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), test::SignonNum(3), test::UpdateStat(14, 7), test::KilledMonster()})
           .AddBlock({0, 0, 0}, {test::Time(3.0f), test::FoundSecret(), test::UpdateFrags(3, 5)})
           .AddBlock({0, 0, 0}, {test::Intermission(), test::Time(4.0f), test::UpdateName(0, "")})
           .AddBlock({0, 0, 0}, {test::Time(5.0f), test::Finale("late"), test::UpdateFrags(0, 0)})
           .AddBlock({0, 0, 0}, {test::Time(6.0f), test::Disconnect()})
           .DemoBytes(),
       true},
      {"several levels, one changing inside a block",
       TinyDemo()
           .AddBlock({0, 0, 0}, {info("a"), test::Time(9.0f), test::SignonNum(3)})
           .AddBlock({0, 0, 0}, {test::Time(10.0f), test::UpdateName(1, "Cy"), test::KilledMonster()})
           .AddBlock({0, 0, 0}, {test::Time(12.5f), test::UpdateFrags(1, 2), test::Intermission()})
           .AddBlock({0, 0, 0}, {test::Time(13.0f), info("b"), test::Time(0.5f)})
           .AddBlock({0, 0, 0}, {test::SignonNum(3), test::UpdateName(0, "Di")})
           .AddBlock({0, 0, 0}, {test::Time(1.0f), test::UpdateStat(13, 1), test::FoundSecret()})
           .AddBlock({0, 0, 0}, {test::Time(7.0f)})
           .AddBlock({0, 0, 0}, {info("c")})
           .AddBlock({0, 0, 0}, {test::Time(100.0f), test::SignonNum(3), test::Time(3.0f)})
           .AddBlock({0, 0, 0}, {test::Time(4.0f), test::Finale("end"), test::Disconnect()})
           .DemoBytes(),
       true},
      {"damage in both halves",
       TinyDemo()
           .AddBlock({0, 0, 0}, {info("d"), test::Time(1.0f)})
           .AddNoopBlock(0)
           .AddBlock({0, 0, 0}, {test::Time(2.0f), unknown, test::Time(9.0f)})
           .AddBlock({0, 0, 0}, {test::Time(3.0f), test::Disconnect()})
           .AddBlock({0, 0, 0}, {test::Time(4.0f), test::Sound(0, 0, 0, 1, 1, 0, 0, 0, 0)})
           .AddNoopBlock(64001)
           .AddBlock({0, 0, 0}, {test::Time(5.0f), test::KilledMonster(), Bytes{0x0D, 2, 'x'}})
           .AddTail(test::RawBlock(40, Bytes(5, 1)))
           .DemoBytes(),
       true},
      // A second thread that starts inside the level cannot tell these:
      // the first reads on alone past them.
      {"refusals that need the level in progress",
       TinyDemo()
           .AddBlock({0, 0, 0}, {info("r"), test::Time(1.0f), test::SignonNum(3)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), test::UpdateName(7, "last seat")})
           .AddBlock({0, 0, 0}, {test::Time(3.0f), test::UpdateFrags(8, 1)})
           .AddBlock({0, 0, 0}, {test::Time(4.0f), test::Sound(0, 0, 0, 1, 1, 1, 0, 0, 0)})
           .AddBlock({0, 0, 0}, {test::Time(5.0f), test::EntityUpdate(3, modelTwo)})
           .AddBlock({0, 0, 0}, {test::Time(6.0f), test::UpdateColors(9, 0x11), test::Disconnect()})
           .DemoBytes(),
       false},
      {"more problems of a kind than are listed", manyZero.DemoBytes(), true},
      {"a DISCONNECT long before the end",
       TinyDemo()
           .AddBlock({0, 0, 0}, {info("e"), test::Time(1.0f)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), test::Disconnect()})
           .AddBlock({0, 0, 0}, {test::Time(3.0f)})
           .AddBlock({0, 0, 0}, {test::Time(4.0f), test::Disconnect()})
           .AddNoopBlock(0)
           .AddBlock({0, 0, 0}, {test::Time(5.0f)})
           .DemoBytes(),
       true},
      {"protocols 15, 999 and one not decoded",
       TinyDemo()
           .AddBlock({0, 0, 0}, {info("narrow"), test::Time(1.0f), test::SignonNum(3)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), Bytes{0x82, 1, 8, 0}})
           .AddBlock({0, 0, 0}, {WideServerInfo(0x82, "wide"), test::Time(1.0f)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), Bytes{0x82, 1, 8, 0, 0, 0}, test::SignonNum(3)})
           .AddBlock({0, 0, 0}, {test::Time(3.0f), Bytes{0x82, 1, 8, 0, 0, 0}})
           .AddBlock({0, 0, 0}, {test::ServerInfo(42, 4, 1, "far", {"maps/far.bsp"}, {}), test::Time(1.0f)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), unknown})
           .AddBlock({0, 0, 0}, {test::Disconnect()})
           .DemoBytes(),
       false},
      {"first level 999, then 15",
       TinyDemo()
           .AddBlock({0, 0, 0}, {WideServerInfo(0x80, "wide"), test::Time(1.0f)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), Bytes{0x82, 1, 8, 0, 0, 0}})
           .AddBlock({0, 0, 0}, {test::Time(3.0f), Bytes{0x82, 1, 8, 0, 0, 0}})
           .AddBlock({0, 0, 0}, {info("narrow"), test::Time(1.0f)})
           .AddBlock({0, 0, 0}, {test::Time(2.0f), Bytes{0x82, 1, 8, 0}, test::Disconnect()})
           .DemoBytes(),
       false},
  };
}

// The second thread started at each block of each demo and near it: at a block the
// first thread comes to (in the protocol the second guessed) their facts are
// joined, elsewhere the first reads on alone; either way the summary is the
// one thread's, byte for byte.
TEST(SummarySplitTest, TwoHalvesGiveTheOneThreadSummary) {
  const test::Scratch dir;
  for (const SplitCase& c : SplitCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("d.dem", c.demo);
    verdict::DemoSummary one;
    std::string error;
    ASSERT_TRUE(SummariseFile(path, &one, &error)) << error;
    // The expected output is the text and the JSON of the one-thread summary together, so a
    // difference in either one fails the comparison.
    const std::string want = FormatText("d", one) + FormatJson("d", one);
    // The plain block walk gives every block's offset; the end of the blocks is added too, as the
    // tail's offset when the last block is cut, otherwise the file size.
    const test::Walked walked = test::WalkFile(path);
    std::set<int64_t> blocks;
    for (const test::WalkedBlock& b : walked.blocks) blocks.insert(b.offset);
    blocks.insert(walked.end == demo::ReadStatus::kTruncated ? walked.tailOffset : static_cast<int64_t>(c.demo.size()));
    // Each block's start and offsets near it, which are none.
    std::set<int64_t> starts;
    // Candidates below offset 3 or past the end of the file are dropped, so every start lies
    // inside the file.
    for (const int64_t b : blocks)
      for (const int64_t near : {b - 2, b - 1, b, b + 1, b + 4})
        if (near >= 3 && near <= static_cast<int64_t>(c.demo.size())) starts.insert(near);
    int joins = 0;
    for (const int64_t at : starts) {
      verdict::DemoSummary two;
      bool joined = false;
      // The second thread starts at byte `at` and reports through `joined` whether its facts were
      // joined with the first's.
      ASSERT_TRUE(SummariseSplit(path, at, &two, &error, &joined)) << error;
      EXPECT_EQ(FormatText("d", two) + FormatJson("d", two), want) << "second thread from offset " << at;
      // Away from a block start the second thread must never join. At a block start, joining is
      // required only for the cases that expect it, though any case may join.
      const bool block = blocks.count(at) != 0;
      if (!block) {
        EXPECT_FALSE(joined) << at;
      } else if (c.joinsAtEveryBlock) {
        EXPECT_TRUE(joined) << at;
      }
      joins += joined ? 1 : 0;
    }
    // Each demo must join at least once, so the split path really is used and not just the first
    // thread reading alone.
    EXPECT_GT(joins, 0);
  }
}

// Asked for two threads, a demo too short to share reads as one.
TEST(SummarySplitTest, TwoThreadsOnAShortDemo) {
  // The third split case, "several levels, one changing inside a block", is the demo too short to
  // share.
  const test::Scratch dir;
  const std::string path = dir.Write("d.dem", SplitCases()[2].demo);
  verdict::DemoSummary one, two;
  std::string error;
  ASSERT_TRUE(SummariseFile(path, &one, &error));
  // The fourth argument asks for two threads; its JSON must match the one-thread summary exactly.
  ASSERT_TRUE(SummariseFile(path, &two, &error, true));
  EXPECT_EQ(FormatJson("d", two), FormatJson("d", one));
}

}  // namespace
}  // namespace kel::summary
