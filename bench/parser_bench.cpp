// The parser on one block of typical game messages, in the modes the whole-demo
// walkers use: silent (the search of -s with a value that selects nothing),
// show mode into a discarding stream (-s 21), and cleaning (-l) on copies.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

#include "codec/demo_stream.h"
#include "game_block.h"
#include "message/message_codes.h"
#include "parser/parser.h"
#include "parser/run_state.h"
#include "parser/walk.h"
#include "switches/modes.h"
#include "tiny_demo.h"

namespace {

using kel::codec::MemoryStream;
using kel::parser::RunState;
using namespace kel::test;
using kel::bench::GameMessages;
using kel::bench::SignonMessages;

constexpr int kSilentSearch = 99;  // names no message type and no mode

// Counts nothing and keeps nothing, but lets the formatting happen.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&buffer_) {}

 private:
  NullBuffer buffer_;
};

// A demo of the sign-on block and `copies` identical game blocks.
struct Demo {
  Bytes bytes;
  std::vector<int32_t> offsets;
  int64_t gameBytes = 0;  // message bytes of one game block
  int64_t gameMessages = 0;
};

Demo MakeDemo(int copies) {
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, SignonMessages());
  const std::vector<Bytes> game = GameMessages();
  for (int k = 0; k < copies; ++k) demo.AddBlock({-5, 120, 0}, game);
  Demo d{demo.DemoBytes(), demo.Offsets(), 0, static_cast<int64_t>(game.size())};
  d.gameBytes = d.offsets[2] - d.offsets[1] - kel::demo::kBlockHeader;
  return d;
}

void Report(benchmark::State& state, const Demo& d) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.gameBytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * d.gameMessages);
}

// Parses the same game block over and over after the sign-on block.
void ReadOnlyWalk(benchmark::State& state, int searchedType) {
  const Demo d = MakeDemo(1);
  kel::codec::MemoryStream stream(d.bytes);
  kel::parser::RunState run;
  run.blockOffsets = d.offsets;
  NullStream out;
  kel::switches::WalkBlock(stream, run, 0, kSilentSearch, 0, out);
  for (auto _ : state) kel::switches::WalkBlock(stream, run, 1, searchedType, 0, out);
  Report(state, d);
}

void BM_ParserSilent(benchmark::State& state) { ReadOnlyWalk(state, kSilentSearch); }
BENCHMARK(BM_ParserSilent)->Name("parser/silent");

void BM_ParserShow(benchmark::State& state) { ReadOnlyWalk(state, kel::parser::kShowAll); }
BENCHMARK(BM_ParserShow)->Name("parser/show");

// Cleans one fresh block per iteration, as -l does: damage blanked, client
// data neutralised. The copies are remade outside the timing when used up.
void BM_ParserClean(benchmark::State& state) {
  constexpr int kCopies = 4096;
  const Demo d = MakeDemo(kCopies);
  kel::parser::RunState run;
  run.blockOffsets = d.offsets;
  NullStream out;
  auto stream = std::make_unique<kel::codec::MemoryStream>(d.bytes);
  kel::switches::WalkBlock(*stream, run, 0, kSilentSearch, 0, out);
  int32_t next = 1;
  for (auto _ : state) {
    if (next > kCopies) {
      state.PauseTiming();
      stream = std::make_unique<kel::codec::MemoryStream>(d.bytes);
      next = 1;
      state.ResumeTiming();
    }
    kel::switches::WalkBlock(*stream, run, next++, kel::msg::DAMAGE, kel::parser::kModeCleanAll, out);
  }
  Report(state, d);
}
BENCHMARK(BM_ParserClean)->Name("parser/clean");

}  // namespace
