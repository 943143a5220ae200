// Region files: "<mapName>.cam" in the current directory, read as words.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "camera/camera.h"
#include "command/print.h"

namespace kel::camera {
namespace {

// A NUL byte is not among kRegionSpaces, so it stays inside a word rather than ending it.
bool IsSpace(char c) { return kRegionSpaces.find(c) != std::string_view::npos; }
// Only bytes below 0x20 and DEL count here; bytes 0x80 and above pass, unlike in Printable, which
// replaces them too.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Hands out the whitespace-separated words of a text one by one.
class WordReader {
 public:
  explicit WordReader(std::string_view text) : text_(text) {}
  // The returned views point into the text given to the constructor, so that text must outlive
  // every word handed out.
  std::optional<std::string_view> Next() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    // Only whitespace remains, or the text is exhausted; every later call also returns nullopt.
    if (pos_ == text_.size()) return std::nullopt;
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A whole word of an optional sign and decimal digits that fits 32 bits.
std::optional<int32_t> ParseValue(std::string_view word) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  // An empty word or a lone sign is not a value.
  if (i == word.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return std::nullopt;
    value = value * 10 + (word[i] - '0');
    // Stopping at 2147483648, the magnitude of INT32_MIN, keeps long digit strings from
    // overflowing int64. Leading zeros are accepted: "0007" gives 7.
    if (value > -kRegionValueLeast) return std::nullopt;
  }
  if (negative) value = -value;
  // The sign decides the final bound: "-2147483648" passes, while "2147483648" reaches here and
  // fails against INT32_MAX.
  if (value < kRegionValueLeast || value > kRegionValueMost) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<int32_t> NextValue(WordReader& words) {
  const std::optional<std::string_view> word = words.Next();
  // The end of the text and a word that is not a value both give nullopt, so callers cannot tell
  // them apart.
  if (!word) return std::nullopt;
  return ParseValue(*word);
}

// Label word, then xmax, xmin, ymax, ymin, zmax, zmin, camx, camy, camz.
std::optional<CameraRegion> NextRegion(WordReader& words, std::string_view* label) {
  const std::optional<std::string_view> word = words.Next();
  // Any word can be a label, even a number. If a later value fails, the label is already written
  // but the caller drops it with the region.
  if (!word) return std::nullopt;
  *label = *word;
  int32_t v[9];
  for (int32_t& field : v) {
    const std::optional<int32_t> value = NextValue(words);
    if (!value) return std::nullopt;
    field = *value;
  }
  // v holds the values in kRegionFields order, which is also the order of CameraRegion's members.
  return CameraRegion{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
}

std::string Printable(const std::string& name) {
  std::string shown = name;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return shown;
}

bool IsRegularFile(const std::string& name) {
  struct stat st {};
  // A directory and a missing path both fail here and are both reported as not found.
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void PrintFileError(std::ostream& out) {
  command::Print(out, "Some file may not be properly closed. Maybe Windows did not finish writing\n");
  command::Print(out, "yet. I suggest writing KEL alone, with no parameters. This may help.\n");
  command::Print(out, "Try again, it will probably work. Apologies for the inconvenience.\n");
}

// The whole file, or nothing when a read fails.
std::optional<std::string> ReadAll(std::FILE* file) {
  std::string text;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  // fread returning 0 means either end of file or an error; ferror tells them apart, and partial
  // text is dropped.
  if (std::ferror(file)) return std::nullopt;
  return text;
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || IsControl(static_cast<unsigned char>(c))) return false;
  return true;
}

bool ParseRegions(const std::string& text, const std::string& name, std::vector<CameraRegion>& region,
                  std::ostream& out, std::vector<std::string>* labels) {
  // Clearing first means that on failure `region` and `labels` hold only what was parsed from this
  // text.
  region.clear();
  if (labels != nullptr) labels->clear();
  WordReader words(text);
  // The title is discarded unchecked; on empty text the count read below fails instead.
  words.Next();  // title
  const std::optional<int32_t> count = NextValue(words);
  if (!count || *count < 0) {
    command::Print(out, "Region file %s has no region count.\n", name.c_str());
    return false;
  }
  // Grown region by region: the count is not trusted with memory.
  while (static_cast<int32_t>(region.size()) < *count) {
    std::string_view label;
    const std::optional<CameraRegion> next = NextRegion(words, &label);
    if (!next) break;
    region.push_back(*next);
    if (labels != nullptr) labels->emplace_back(label);
  }
  const int32_t read = static_cast<int32_t>(region.size());
  // A count of 0 succeeds with no regions. Words after the counted regions are ignored.
  if (read == *count) return true;
  command::Print(out, "Region file %s: only %d of %d regions read.\n", name.c_str(), static_cast<int>(read),
                 static_cast<int>(*count));
  return false;
}

RegionRead LoadRegions(const std::string& mapName, std::vector<CameraRegion>& region, std::ostream& out,
                       std::vector<std::string>* labels) {
  if (!IsPlainFileName(mapName)) {
    command::Print(out, "Map name %s is not a plain file name; no region file read.\n", Printable(mapName).c_str());
    // An empty RegionRead means whole is false and loaded is 0, and `region` is not touched.
    return {};
  }
  const std::string regfile = mapName + ".cam";
  if (!IsRegularFile(regfile)) {
    command::Print(out, "File %s not found.\n", regfile.c_str());
    return {};
  }
  std::FILE* file = std::fopen(regfile.c_str(), "rb");
  if (file == nullptr) {
    PrintFileError(out);
    return {};
  }
  const std::optional<std::string> text = ReadAll(file);
  std::fclose(file);
  if (!text) {
    command::Print(out, "Read error on %s.\n", regfile.c_str());
    return {};
  }
  const bool whole = ParseRegions(*text, regfile, region, out, labels);
  // Even when `whole` is false, `loaded` reports the regions that were kept, so a broken file can
  // still supply its leading regions.
  return {whole, static_cast<int32_t>(region.size())};
}

}  // namespace kel::camera
