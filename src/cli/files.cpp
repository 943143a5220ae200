// File checks, file reports and the loading of block tables.
#include "cli/files.h"

#include <sys/stat.h>

#include <filesystem>

#include "command/print.h"
#include "demo/blockfile.h"
#include "demo/demo_file.h"

namespace kel::cli {

namespace {

bool IsRegularFile(const std::string& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string BaseName(const std::string& given) {
  constexpr std::string_view kExtension = ".dem";
  if (!given.ends_with(kExtension) || IsRegularFile(given + ".dem")) return given;
  return given.substr(0, given.size() - kExtension.size());
}

bool CheckExistence(const std::string& file, std::ostream& out) {
  if (IsRegularFile(file)) return true;
  Print(out, "File %s not found.\n", file.c_str());
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

void FileError(std::ostream& out, FileStream* f1) {
  Print(out, "Some file may not be properly closed. Maybe Windows did not finish writing\n");
  Print(out, "yet. I suggest writing KEL alone, with no parameters. This may help.\n");
  Print(out, "Try again, it will probably work. Apologies for the inconvenience.\n");
  if (f1 != nullptr) f1->Close();
}

void ShowBlockWarn(std::ostream& out) {
  Print(out, "\n\nRemember to generate the blockfile for the new demo if you want to\n");
  Print(out, "use KEL on it. The switch is '-t'.\n");
}

bool OpenOrReport(Context& c, FileStream& stream, const std::string& name, OpenMode mode) {
  if (stream.Open(name, mode)) return true;
  FileError(c.out);
  return false;
}

bool OpenNewDemo(Context& c, FileStream& stream, const std::string& name) {
  if (!OpenOrReport(c, stream, name, OpenMode::kNewDemo)) return false;
  if (const int64_t held = stream.Size(); held > 0) {
    c.err << "kel: " << name << " already holds " << held << " bytes; the new demo follows them\n";
    c.err.flush();
  }
  return true;
}

int64_t CheckHeader(Context& c, FileStream& demo) {
  const int64_t first = FindFirstBlock(demo);
  if (first < 0) Print(c.out, "%s is not a demo file.\n", c.INP_FILE.c_str());
  return first;
}

bool LoadTable(Context& c, FileStream& demo, FileStream& blk, const std::function<void()>& beforeCheck) {
  const int32_t count = ReadBlockfile(blk, c.run.blockOffsets);
  const int64_t first = CheckHeader(c, demo);
  if (first < 0) return false;
  if (beforeCheck) beforeCheck();
  if (!CheckBlockfile(demo, first, count, c.run.blockOffsets)) {
    Print(c.out, "Blockfile %s does not match %s. Generate it again with -t.\n", c.BLK_FILE.c_str(),
          c.INP_FILE.c_str());
    return false;
  }
  return true;
}

bool NeedBlocks(Context& c, int32_t need) {
  const int32_t blocks = static_cast<int32_t>(c.run.blockOffsets.size()) - 1;
  if (blocks >= need) return true;
  Print(c.out, "%s has %d blocks; this switch needs at least %d.\n", c.INP_FILE.c_str(), blocks, need);
  return false;
}

bool BlockInDemo(Context& c, int32_t block) {
  const int32_t last = static_cast<int32_t>(c.run.blockOffsets.size()) - 2;
  if (block >= 0 && block <= last) return true;
  Print(c.out, "Block %d is not in the demo (0 to %d).\n", block, last);
  return false;
}

bool CloseAll(Context& c, std::initializer_list<FileStream*> streams) {
  bool ok = true;
  for (FileStream* s : streams) {
    const bool readFailed = s->ReadFailed();
    const std::string name = s->Name();
    const bool closed = s->Close();
    if (!ok) continue;
    if (readFailed) {
      Print(c.out, "Read error on %s.\n", name.c_str());
      ok = false;
    } else if (!closed) {
      Print(c.out, "Write error on %s.\n", name.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace kel::cli
