// Demos for the editing commands' tests, described block by block, and a
// check that an output is indexed and walked in step by the program itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cli/cli_support.h"
#include "tiny_demo.h"

namespace kel::test {

struct BlockSpec {
  std::vector<float> angles;
  std::vector<Bytes> messages;
};
using Specs = std::vector<BlockSpec>;

inline Bytes MakeDemo(const Specs& blocks, const std::string& header = "-1\n") {
  TinyDemo demo(header);
  for (const BlockSpec& b : blocks) demo.AddBlock(b.angles, b.messages);
  return demo.DemoBytes();
}

// The blocks of `from` at the given indices, in that order.
inline Specs Pick(const Specs& from, std::initializer_list<size_t> indices) {
  Specs picked;
  for (const size_t i : indices) picked.push_back(from.at(i));
  return picked;
}

inline Specs Range(const Specs& from, size_t first, size_t last) {
  return Specs(from.begin() + static_cast<std::ptrdiff_t>(first), from.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

// The closing block an edited demo ends with: the last block's view angles and a DISCONNECT.
inline BlockSpec Closing(const BlockSpec& last) { return {last.angles, {Disconnect()}}; }

inline Specs Join(std::initializer_list<Specs> parts) {
  Specs all;
  for (const Specs& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline Bytes TempBody() {
  Bytes b;
  PutCoord(b, 8);
  PutCoord(b, 16);
  PutCoord(b, 24);
  return b;
}

// One level: sign-on in blocks 0 to 2, then a second of play from server time
// 1.0 (playing time 0) in steps of 0.5, each block with lasting and transient
// messages, and a closing DISCONNECT block.
inline Specs Level(const std::string& map, float start = 1.0f) {
  const auto at = [start](float t) { return Time(start + t); };
  return {
      {{0, 0, 0},
       {PrintMsg("welcome\n"),
        ServerInfo(15, 4, 1, map, {"maps/" + map + ".bsp", "progs/player.mdl", "progs/ball.mdl"}, {"a.wav"}),
        CdTrack(2, 2), SignonNum(1)}},
      {{0, 1, 0},
       {SpawnBaseline(1, 2, 0, 1, 0, 8, 0, 16, 0, 24, 0), SpawnStatic(2, 0, 0, 0, 1, 0, 2, 0, 3, 0), LightStyle(0, "m"),
        SignonNum(2)}},
      {{0, 2, 0}, {SetView(1), UpdateName(0, "alice"), UpdateFrags(0, 0), UpdateStat(14, 5), SignonNum(3)}},
      {{3, 0, 0}, {at(0.0f), LightStyle(0, "a"), Sound(0, 0, 0, 1, 1, 1, 0, 0, 0)}},
      {{4, 0, 0}, {at(0.5f), UpdateName(0, "bob"), Particle(1, 2, 3, 0, 0, 0, 4, 5)}},
      {{5, 0, 0}, {at(1.0f), LightStyle(0, "z"), UpdateFrags(0, 3), KilledMonster(), Damage(1, 2, 3, 4, 5)}},
      {{6, 0, 0}, {FoundSecret(), CdTrack(4, 4), CenterPrint("hi"), StuffText("bf\n")}},
      {{7, 0, 0}, {at(1.5f), KilledMonster(), UpdateColors(0, 0x12), TempEntity(3, TempBody()), SetPause(1)}},
      {{8, 0, 0}, {at(2.0f), SetPause(0), SpawnStatic(3, 1, 0, 0, 4, 0, 5, 0, 6, 0), LightStyle(1, "q")}},
      {{9, 0, 0}, {at(2.5f), Nop(), UpdateStat(14, 9), KilledMonster()}},
      {{10, 0, 0}, {at(3.0f), SpawnStaticSound(1, 2, 3, 1, 255, 64), UpdateStat(0, 50)}},
      {{11, 0, 0}, {Disconnect()}},
  };
}

// `kel -t NAME` indexes the demo whole and `kel -s NAME 0` walks every block
// in step.
inline void ExpectPlayable(const std::string& path) {
  SCOPED_TRACE(path);
  const std::string name = path.substr(0, path.size() - 4);  // the switches add ".dem"
  const auto noProgress = [] { return true; };
  const Outcome index = RunChild(KEL_BINARY, {"-t", name}, noProgress);
  EXPECT_EQ(index.status, 0) << index.out;
  EXPECT_EQ(index.out.find("ends inside"), std::string::npos) << index.out;
  const Outcome walk = RunChild(KEL_BINARY, {"-s", name, "0"}, noProgress);
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_EQ(walk.out.find("out of step"), std::string::npos) << walk.out;
}

// `kel --info` summarises the demo with this total playing time.
inline void ExpectPlayingTime(const std::string& path, const std::string& time) {
  SCOPED_TRACE(path);
  const Outcome info = RunChild(KEL_BINARY, {"--info", path}, [] { return true; });
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("\n  playing time  " + time + "\n"), std::string::npos) << info.out;
}

// `kel --info` says the demo plays to its end.
inline void ExpectPlays(const std::string& path) {
  SCOPED_TRACE(path);
  const Outcome info = RunChild(KEL_BINARY, {"--info", path}, [] { return true; });
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("\n  verdict       plays to the end\n"), std::string::npos) << info.out;
}

}  // namespace kel::test
