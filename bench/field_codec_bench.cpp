// Field codec throughput: each reader over a memory stream and a file stream
// (the file sits in the page cache), and the long writer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/demo_stream.h"
#include "codec/field_codec.h"

namespace {

using kel::codec::DemoStream;
using kel::codec::FileStream;
using kel::codec::MemoryStream;
using kel::codec::OpenMode;

// 1 MiB per pass: larger than the file stream's window, so refills count.
constexpr size_t kPassBytes = size_t{1} << 20;

// Varied bytes, so the float reader meets every exponent and sign.
std::vector<uint8_t> PassBytes() {
  std::vector<uint8_t> bytes(kPassBytes);
  uint32_t x = 2463534242u;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

// A scratch file holding PassBytes(), removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kel_bench.XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    path_ = pattern;
    const std::vector<uint8_t> bytes = PassBytes();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The readers' file, and a separate one for the writer so it never changes
// what the readers see.
const std::string& ScratchPath() {
  static const ScratchFile file;
  return file.Path();
}
const std::string& WriteScratchPath() {
  static const ScratchFile file;
  return file.Path();
}

std::unique_ptr<kel::codec::DemoStream> OpenMemory() { return std::make_unique<kel::codec::MemoryStream>(PassBytes()); }

std::unique_ptr<kel::codec::DemoStream> OpenFile() {
  auto f = std::make_unique<kel::codec::FileStream>();
  if (!f->Open(ScratchPath(), kel::codec::OpenMode::kRead)) std::abort();
  return f;
}

template <typename T, T (*Reader)(kel::codec::DemoStream&), size_t Width>
void BM_Read(benchmark::State& state, std::unique_ptr<kel::codec::DemoStream> (*open)()) {
  const std::unique_ptr<kel::codec::DemoStream> in = open();
  constexpr size_t kFields = kPassBytes / Width;
  for (auto _ : state) {
    in->Seek(0);
    for (size_t k = 0; k < kFields; ++k) benchmark::DoNotOptimize(Reader(*in));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFields * Width));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFields));
}

// Field readers with the signature the template takes.
int ReadByteField(kel::codec::DemoStream& in) { return kel::codec::ReadByte(in); }
int16_t ReadShortField(kel::codec::DemoStream& in) { return kel::codec::ReadShort(in); }
int32_t ReadLongField(kel::codec::DemoStream& in) { return kel::codec::ReadLong(in); }
float ReadCoordField(kel::codec::DemoStream& in) { return kel::codec::ReadCoord(in); }
float ReadFloatField(kel::codec::DemoStream& in) { return kel::codec::ReadFloat(in); }

using Opener = std::unique_ptr<kel::codec::DemoStream> (*)();

// Registered by hand: the readers are template arguments, which the
// registration macros do not take.
const bool kReadersRegistered = [] {
  const std::pair<const char*, Opener> streams[] = {{"Memory", OpenMemory}, {"File", OpenFile}};
  for (const auto& [kind, open] : streams) {
    const std::string suffix = std::string("/") + kind;
    benchmark::RegisterBenchmark(("ReadByte" + suffix).c_str(), BM_Read<int, ReadByteField, 1>, open);
    benchmark::RegisterBenchmark(("ReadShort" + suffix).c_str(), BM_Read<int16_t, ReadShortField, 2>, open);
    benchmark::RegisterBenchmark(("ReadLong" + suffix).c_str(), BM_Read<int32_t, ReadLongField, 4>, open);
    benchmark::RegisterBenchmark(("ReadCoord" + suffix).c_str(), BM_Read<float, ReadCoordField, 2>, open);
    benchmark::RegisterBenchmark(("ReadFloat" + suffix).c_str(), BM_Read<float, ReadFloatField, 4>, open);
  }
  return true;
}();

void BM_WriteLongMemory(benchmark::State& state) {
  kel::codec::MemoryStream out;
  constexpr size_t kFields = kPassBytes / 4;
  for (auto _ : state) {
    out.Seek(0);
    for (size_t k = 0; k < kFields; ++k) kel::codec::WriteLong(out, static_cast<int32_t>(k * 2654435761u));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPassBytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFields));
}
BENCHMARK(BM_WriteLongMemory)->Name("WriteLong/Memory");

// Overwrites the scratch file in place each pass, as an in-place edit does;
// the window is written back when the position leaves it.
void BM_WriteLongFile(benchmark::State& state) {
  kel::codec::FileStream out;
  if (!out.Open(WriteScratchPath(), kel::codec::OpenMode::kUpdate)) {
    state.SkipWithError("cannot open the scratch file");
    return;
  }
  constexpr size_t kFields = kPassBytes / 4;
  for (auto _ : state) {
    out.Seek(0);
    for (size_t k = 0; k < kFields; ++k) kel::codec::WriteLong(out, static_cast<int32_t>(k * 2654435761u));
  }
  if (!out.Close()) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPassBytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFields));
}
BENCHMARK(BM_WriteLongFile)->Name("WriteLong/File");

}  // namespace
