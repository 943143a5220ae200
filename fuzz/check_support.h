// What the fuzz checks share: the verdict type, byte helpers, and the
// working directory that holds the region-file fixtures.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/field_codec.h"

namespace kel::fuzz {

using Bytes = std::vector<uint8_t>;

// Empty when every property held; otherwise what broke.
using Verdict = std::string;

// A libFuzzer target stops at the first broken property, so that the input
// is saved as a crash.
inline void Enforce(const Verdict& v) {
  if (v.empty()) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", v.c_str());
  std::abort();
}

inline Bytes Slice(const uint8_t* data, size_t size) { return Bytes(data, data + size); }

// The word at `at` of b, through the one little-endian load.
using kel::codec::LoadLong;
inline int32_t LoadLong(const Bytes& b, size_t at) { return static_cast<int32_t>(LoadLong(b.data() + at)); }

// The region file that the camera checks find for the map "arena"; the
// sample demo and the seeds name that map.
inline constexpr char kArenaRegions[] =
    "arena\n3\n"
    "north 400 0 400 0 200 -100 200 200 100\n"
    "south 0 -400 0 -400 200 -100 -200 -200 100\n"
    "middle 100 -100 100 -100 100 -100 0 0 300\n";

inline bool WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(f);
}

inline bool WriteWhole(const std::string& path, const Bytes& bytes) {
  return WriteWhole(path, std::string(bytes.begin(), bytes.end()));
}

inline Bytes ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the directory "work" inside the current directory (a fresh scratch
// directory), moves into it and fills it with the fixtures: the arena
// regions, a region file in a subdirectory and a directory named like a
// region file; one more region file lies outside, beside "work". A map name
// may only ever reach the first.
inline bool PrepareWorkDir() {
  if (!WriteWhole("outside.cam", std::string(kArenaRegions))) return false;
  if (mkdir("work", 0755) != 0 || chdir("work") != 0) return false;
  mkdir("sub", 0755);
  mkdir("dir.cam", 0755);
  return WriteWhole("arena.cam", std::string(kArenaRegions)) && WriteWhole("sub/deep.cam", std::string(kArenaRegions));
}

// For the libFuzzer targets: a fresh scratch directory under $TMPDIR (or
// /tmp), prepared as above and removed when the process ends. libFuzzer
// names its corpus and crash files relative to the directory it started in,
// so each input is checked inside the scratch directory and the process
// goes back afterwards.
class FuzzWorkDir {
 public:
  static void Create() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kel-fuzz-XXXXXX";
    const int home = open(".", O_RDONLY);
    if (home < 0 || mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0 || !PrepareWorkDir()) {
      std::perror("kel fuzz: scratch directory");
      std::abort();
    }
    Root() = pattern;
    Work() = pattern + "/work";
    if (fchdir(home) != 0) std::abort();
    close(home);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Root(), ec);
    });
  }

  template <typename Check>
  static Verdict Run(Check check, const uint8_t* data, size_t size) {
    const int home = open(".", O_RDONLY);
    if (home < 0 || chdir(Work().c_str()) != 0) std::abort();
    Verdict v = check(data, size);
    if (fchdir(home) != 0) std::abort();
    close(home);
    return v;
  }

 private:
  static std::string& Root() {
    static std::string root;
    return root;
  }
  static std::string& Work() {
    static std::string work;
    return work;
  }
};

}  // namespace kel::fuzz
