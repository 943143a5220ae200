// Recipes that write a new demo from the blocks of another: -1, -c, -z, -m.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/files.h"
#include "cli/recipes.h"
#include "cli/switches.h"
#include "command/interrupt.h"
#include "command/output_file.h"
#include "command/print.h"
#include "demo/copy.h"
#include "demo/demo_file.h"
#include "message/augment.h"
#include "message/message_codes.h"
#include "message/synthetic.h"
#include "switches/camera_demo.h"
#include "switches/compress.h"

namespace kel::cli {

namespace {

// The new-demo recipe: every check before the output is opened, then the
// header line, the operation's blocks and the disconnect block.
template <typename Check, typename Write>
Status NewDemo(Context& c, const char* before, const char* afterOpen, int32_t leadIn, Check check, Write write) {
  if (before != nullptr) Print(c.out, "%s", before);
  FileStream in, blk, out;
  if (!OpenOrReport(c, in, c.inputDemo, OpenMode::kRead) || !OpenOrReport(c, blk, c.inputBlockfile, OpenMode::kRead))
    return Status::kFail;
  if (!LoadTable(c, in, blk) || !NeedBlocks(c, leadIn) || !check()) return Status::kFail;
  // -1 stamps whole blocks and works on any protocol.
  if (c.SwitchChar(1) != '1' && !RefuseUnreadable(c, in)) return Status::kFail;
  if (!OpenNewDemo(c, out, c.outputDemo)) return Status::kFail;
  if (afterOpen != nullptr) Print(c.out, "%s", afterOpen);
  out.Write(kHeaderLine, sizeof kHeaderLine);
  write(in, out);
  WriteDisconnect(out);
  if (!CloseAll(c, {&in, &blk, &out})) return Status::kFail;
  ShowBlockWarn(c.out);
  return Status::kOk;
}

bool NoCheck() { return true; }

// -c into a demo that does not exist yet: the copy is written to a temporary
// file on the other core while the blockfile is checked, and takes the
// output's name once the check has passed. Whatever is unusual (the output
// appears meanwhile, a failed read or write, a folder that cannot hold the
// file or a second link to it) leaves the copy to be made the usual way,
// which reports as it always has.
class CopyAhead {
 public:
  CopyAhead() = default;
  CopyAhead(const CopyAhead&) = delete;
  CopyAhead& operator=(const CopyAhead&) = delete;
  ~CopyAhead() { Drop(); }

  // Starts the copy when every range lies in the table and `output` is missing.
  void Start(const std::string& input, const std::string& output, const std::vector<int32_t>& blockOffsets,
             const std::vector<BlockRange>& ranges) {
    const int64_t last = static_cast<int64_t>(blockOffsets.size()) - 2;
    for (const BlockRange& r : ranges)
      if (r.first < 0 || r.first > last || r.last < 0 || r.last > last) return;
    struct stat st {};
    if (::lstat(output.c_str(), &st) == 0 || errno != ENOENT) return;
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    // A file with no name where the folder allows it, so that even SIGKILL
    // leaves nothing; it is opened again through its descriptor.
    unnamed_ = command::OpenUnnamed(folder);
    std::string opened;
    if (unnamed_ >= 0) {
      opened = command::DescriptorPath(unnamed_);
    } else {
      std::string name = folder + "." + base + ".kel-XXXXXX";
      int fd = -1;
      {
        const command::HoldInterruptions hold;
        fd = ::mkstemp(name.data());
        if (fd < 0) return;
        temp_ = name;
        undo_.Remove(temp_);
      }
      // mkstemp makes 0600; the output gets the mode a new file gets.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      const bool moded = ::fchmod(fd, static_cast<mode_t>(0666 & ~mask)) == 0;
      ::close(fd);
      if (!moded) return;
      opened = temp_;
    }
    if (!out_.Open(opened, OpenMode::kUpdate)) return;
    try {
      worker_ = std::thread([this, input, &blockOffsets, &ranges] {
        FileStream in;
        if (!in.Open(input, OpenMode::kRead)) return;
        out_.Write(kHeaderLine, sizeof kHeaderLine);
        CopyRanges(in, out_, blockOffsets, ranges);
        copied_ = !in.ReadFailed() && in.Close() && out_.Flush();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the usual way, after the check.
    }
  }

  // After the check has passed: ends the demo and gives it the name
  // `output`. False when the copy must be made the usual way.
  bool Finish(const std::string& output) {
    if (worker_.joinable()) worker_.join();
    bool named = false;
    if (copied_) {
      WriteDisconnect(out_);
      named = out_.Close() && (unnamed_ >= 0 ? command::LinkDescriptor(unnamed_, output) == 0
                                             : ::link(temp_.c_str(), output.c_str()) == 0);
    }
    Drop();  // before a copy the usual way, which needs the room
    return named;
  }

 private:
  void Drop() {
    if (worker_.joinable()) worker_.join();
    out_.Close();
    if (unnamed_ >= 0) ::close(unnamed_);
    unnamed_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    undo_.Release();
  }

  std::thread worker_;
  FileStream out_;
  std::string temp_;  // a named temporary file, where no unnamed one could be made
  int unnamed_ = -1;
  command::UndoOnInterrupt undo_;
  bool copied_ = false;
};

}  // namespace

Status RecipeStamp(Context& c) {
  return NewDemo(c, "Centerprint on each block.\n", nullptr, 4, NoCheck, [&](DemoStream& in, DemoStream& out) {
    const std::vector<int32_t>& blockOffsets = c.run.blockOffsets;
    CopyBlockRange(in, out, blockOffsets, 0, 3);
    const int32_t count = static_cast<int32_t>(blockOffsets.size());
    for (int32_t i = 4; i <= count - 2; ++i) AppendToBlock(in, out, blockOffsets, i, CENTERPRINT);
  });
}

Status RecipeCopy(Context& c) {
  const std::vector<BlockRange> ranges = ParseRangeList(c.Param(3));
  Print(c.out, "Copying blocks...\n");
  FileStream in, blk;
  if (!OpenOrReport(c, in, c.inputDemo, OpenMode::kRead) || !OpenOrReport(c, blk, c.inputBlockfile, OpenMode::kRead))
    return Status::kFail;
  CopyAhead ahead;
  if (!LoadTable(c, in, blk, [&] { ahead.Start(c.inputDemo, c.outputDemo, c.run.blockOffsets, ranges); }))
    return Status::kFail;
  for (const BlockRange& r : ranges)
    if (!BlockInDemo(c, r.first) || !BlockInDemo(c, r.last)) return Status::kFail;
  if (ahead.Finish(c.outputDemo)) {
    if (!CloseAll(c, {&in, &blk})) return Status::kFail;
    ShowBlockWarn(c.out);
    return Status::kOk;
  }
  FileStream out;
  if (!OpenNewDemo(c, out, c.outputDemo)) return Status::kFail;
  out.Write(kHeaderLine, sizeof kHeaderLine);
  CopyRanges(in, out, c.run.blockOffsets, ranges);
  WriteDisconnect(out);
  if (!CloseAll(c, {&in, &blk, &out})) return Status::kFail;
  ShowBlockWarn(c.out);
  return Status::kOk;
}

Status RecipeCamera(Context& c) {
  return NewDemo(c, nullptr, "Adding a Camera...\n", 5, NoCheck, [&](FileStream& in, DemoStream& out) {
    WriteCameraDemo(in, out, c.run.blockOffsets, FollowsProtocols(c, in), c.run.camera);
  });
}

Status RecipeCompress(Context& c) {
  const int32_t entity = c.Number(3);
  return NewDemo(c, "Compressing demo...\n", nullptr, 4, NoCheck, [&](DemoStream& in, DemoStream& out) {
    WriteHeader(out);
    CompressDemo(in, out, c.run, static_cast<int32_t>(c.run.blockOffsets.size()), entity, c.out);
  });
}

}  // namespace kel::cli
