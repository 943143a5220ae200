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

inline Specs Join(std::initializer_list<Specs> parts) {
  Specs all;
  for (const Specs& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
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

}  // namespace kel::test
