// The message layer on the game block of the parser benchmarks: the length
// walk that block walkers need, a full decode, and decode then encode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game_block.h"
#include "message/demo_reader.h"
#include "message/message.h"

namespace {

using kel::test::Bytes;
namespace msg = kel::msg;

// One game block's message bytes laid end to end, with no block header, and how many messages they
// hold, which the reports count as items.
struct GameBlock {
  Bytes bytes;
  int64_t messages = 0;
};

GameBlock MakeGameBlock() {
  const std::vector<Bytes> game = kel::bench::GameMessages();
  GameBlock g;
  for (const Bytes& m : game) g.bytes.insert(g.bytes.end(), m.begin(), m.end());
  g.messages = static_cast<int64_t>(game.size());
  return g;
}

// Rates are per pass: 1000 iterations over an N-byte block report 1000·N bytes and 1000 times the
// message count as items.
void Report(benchmark::State& state, const GameBlock& g) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.bytes.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * g.messages);
}

void BM_MessageEnd(benchmark::State& state) {
  const GameBlock g = MakeGameBlock();
  const msg::ByteSpan span{g.bytes.data(), g.bytes.size()};
  for (auto _ : state) {
    size_t offset = 0;
    msg::DecodeStatus status = msg::DecodeStatus::kOk;
    // MessageEnd returns the offset just past the message at `offset`; the walk stops at the
    // span's end or at the first status other than kOk.
    while (offset < span.size && status == msg::DecodeStatus::kOk)
      offset = msg::MessageEnd(span, offset, msg::kDefaultProtocol, &status);
    benchmark::DoNotOptimize(offset);
  }
  Report(state, g);
}
BENCHMARK(BM_MessageEnd)->Name("message/end");

void BM_MessageDecode(benchmark::State& state) {
  const GameBlock g = MakeGameBlock();
  const msg::ByteSpan span{g.bytes.data(), g.bytes.size()};
  for (auto _ : state) {
    size_t kinds = 0;
    // A fresh Protocol each pass, so every pass decodes from the same starting state as the first.
    msg::Protocol protocol;
    // Summing variant indices gives DoNotOptimize a value that depends on each decoded message.
    msg::ForEachMessage(span, protocol, [&](size_t, const msg::Decoded& d) { kinds += d.message.index(); });
    benchmark::DoNotOptimize(kinds);
  }
  Report(state, g);
}
BENCHMARK(BM_MessageDecode)->Name("message/decode");

void BM_MessageRoundTrip(benchmark::State& state) {
  const GameBlock g = MakeGameBlock();
  const msg::ByteSpan span{g.bytes.data(), g.bytes.size()};
  std::vector<uint8_t> out;
  out.reserve(g.bytes.size());
  for (auto _ : state) {
    // clear keeps the reserved capacity, so later passes reuse the same buffer.
    out.clear();
    msg::Protocol protocol;
    msg::ForEachMessage(span, protocol, [&](size_t, const msg::Decoded& d) {
      // Encodes with kDefaultProtocol whatever state the decode's protocol holds.
      msg::EncodeMessage(d.message, msg::kDefaultProtocol, out);
    });
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, g);
}
BENCHMARK(BM_MessageRoundTrip)->Name("message/decode+encode");

}  // namespace
