// Region files: the parse of arbitrary text against a model of the format,
// and the lookup of a map name, which may reach no file but "<name>.cam" in
// the current directory.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>

#include "camera/camera.h"
#include "check_support.h"
#include "command/print.h"

namespace kel::fuzz {

inline bool ModelSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline std::vector<std::string> ModelWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (!ModelSpace(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A whole word of an optional sign and digits, within 32 bits.
inline std::optional<int32_t> ModelValue(const std::string& word) {
  // A word with an embedded zero byte is refused before strtoll, which would stop reading at that
  // byte.
  if (word.empty() || word.find('\0') != std::string::npos) return std::nullopt;
  const size_t digits = word[0] == '+' || word[0] == '-' ? 1 : 0;
  // The sign alone is no value: for "+" or "-", digits equals the word's size.
  if (digits == word.size() || word.find_first_not_of("0123456789", digits) != std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  // ERANGE catches words beyond long long; the bounds then keep 32 bits, so "2147483648" or
  // "-2147483649" gives no value.
  if (errno == ERANGE || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(v);
}

inline std::string ModelParse(const std::string& text, const std::string& name,
                              std::vector<camera::CameraRegion>& region) {
  const std::vector<std::string> words = ModelWords(text);
  std::ostringstream out;
  // The first word is skipped and the second must be a whole, non-negative count; with fewer than
  // two words there is none.
  const std::optional<int32_t> count = words.size() > 1 ? ModelValue(words[1]) : std::nullopt;
  if (!count || *count < 0) {
    command::Print(out, "Region file %s has no region count.\n", name.c_str());
    return out.str();
  }
  // Each region takes ten words: one that is skipped, then nine whole values. Reading stops at the
  // count, when fewer than ten words remain, or at the first bad value, so with count 2 and 17
  // words in all, one region is read from words 3 to 11 and the second never starts.
  for (size_t at = 2; static_cast<int32_t>(region.size()) < *count && at + 10 <= words.size(); at += 10) {
    int32_t v[9];
    bool whole = true;
    for (size_t k = 0; k < 9 && whole; ++k) {
      const std::optional<int32_t> value = ModelValue(words[at + 1 + k]);
      whole = value.has_value();
      if (whole) v[k] = *value;
    }
    if (!whole) break;
    region.push_back(camera::CameraRegion{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
  }
  // An empty return means the whole file was read; this line is the only one that reports a short
  // read.
  if (static_cast<int32_t>(region.size()) != *count)
    command::Print(out, "Region file %s: only %d of %d regions read.\n", name.c_str(), static_cast<int>(region.size()),
                   static_cast<int>(*count));
  return out.str();
}

inline bool ModelPlainName(const std::string& name) {
  // A leading dot, a slash or backslash, a control byte or DEL makes a name not plain; bytes from
  // 0x80 up are allowed.
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// The lookup of `mapName` in the fixture directory of PrepareWorkDir: only
// "arena" names a region file there.
inline Verdict CheckRegionLookup(const std::string& mapName) {
  // The sentinel shows whether a failed lookup wrote into the vector it was given.
  const std::vector<camera::CameraRegion> sentinel = {camera::CameraRegion{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  std::vector<camera::CameraRegion> region = sentinel;
  std::ostringstream out;
  const bool read = camera::LoadRegions(mapName, region, out).whole;
  if (mapName == "arena") {
    if (!read || region.size() != 3 || !out.str().empty()) return "the arena regions were not read";
    return {};
  }
  if (read) return "a map name other than arena read a region file";
  if (region != sentinel) return "a failed lookup changed the regions";
  std::ostringstream expect;
  if (ModelPlainName(mapName)) {
    command::Print(expect, "File %s.cam not found.\n", mapName.c_str());
  } else {
    std::string shown = mapName;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    command::Print(expect, "Map name %s is not a plain file name; no region file read.\n", shown.c_str());
  }
  if (out.str() != expect.str()) return "the lookup of a map name printed other text than expected";
  return {};
}

// Input: region-file text; its first line also serves as a map name.
inline Verdict CheckRegions(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Starting from one region shows whether the parse replaces the vector's contents or appends to
  // them.
  std::vector<camera::CameraRegion> region{camera::CameraRegion{}};  // whatever it held is replaced
  std::ostringstream out;
  const bool whole = camera::ParseRegions(text, "x.cam", region, out);
  std::vector<camera::CameraRegion> model;
  const std::string expect = ModelParse(text, "x.cam", model);
  if (out.str() != expect) return "region file parse printed other text than the format gives";
  if (region != model) return "region file parse read other regions than the format gives";
  // The parse must report a whole read exactly when the model printed nothing.
  if (whole != expect.empty()) return "region file parse answered wrongly";
  // Every region is usable by the placement.
  for (const camera::CameraRegion& r : region) {
    // Each region's minimum corner is handed to the placement and the result dropped, so every
    // region that was read also goes through the placement.
    const camera::Vec3 inside{static_cast<float>(r.xmin), static_cast<float>(r.ymin), static_cast<float>(r.zmin)};
    (void)camera::CameraPoint(inside, region);
  }
  // Without a newline, the whole text serves as the map name.
  const size_t eol = text.find('\n');
  return CheckRegionLookup(text.substr(0, eol == std::string::npos ? text.size() : eol));
}

}  // namespace kel::fuzz
