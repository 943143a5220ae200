// Writing a new demo from pieces: header line, new blocks, and long runs of
// an input's blocks moved by the kernel, with the blocks that would stop a
// player mended on the way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/console.h"
#include "command/output_file.h"
#include "demo/copy.h"
#include "edit/block_facts.h"
#include "edit/input_demo.h"
#include "message/demo_writer.h"
#include "verdict/mend.h"

namespace kel::edit {

// Whether `path` names a file that Open writes under a temporary name (not
// standard output, a device or a FIFO, which are written in place): only
// such a file is opened ahead of the walk and has bytes placed Ahead.
bool WrittenAside(const std::string& path);

class DemoOutput {
 public:
  // Blocks are copied from `input`; those that would stop a player are
  // mended as --repair mends them, each named on standard error, unless
  // `keepDamage` (then they are copied as they are).
  DemoOutput(InputDemo& input, const command::Console& console, bool keepDamage);

  // Opens the temporary file; false with the reason in `error`.
  bool Open(const std::string& path, bool force, std::string* error);
  void HeaderLine(std::string_view line) { writer_->WriteHeaderLine(line); }
  void Block(const std::array<uint32_t, 3>& angleBits, const std::vector<uint8_t>& messages);
  // A block holding one DISCONNECT: a client stops playing there.
  void Disconnect(const std::array<uint32_t, 3>& angleBits);
  // The blocks of `run`. `closing`: nothing is written after them, so the
  // last may end with a DISCONNECT.
  void Copy(const BlockRun& run, bool closing);
  // Appends a DISCONNECT block with these view angles unless what was
  // written last ends with a DISCONNECT.
  void Close(const std::array<uint32_t, 3>& angleBits);
  // Ahead of the writing, while the walk goes on: the run of the input's
  // blocks that starts at `begin` will be written at offset `at` of the
  // output, and its bytes up to `upTo` as they are. They are copied to
  // their place in the background, in pieces, and Copy steps over what is
  // in place when it comes to `begin` there. The first call fixes `begin`
  // and `at`; later ones move `upTo` on. Only for a regular output file.
  void Ahead(int64_t begin, int64_t at, int64_t upTo);
  // Reads from another input from here on.
  void SwitchInput(InputDemo& input) { input_ = &input; }
  // Renames the file into place; false with the reason in `error` when any
  // write failed.
  bool Commit(std::string* error);
  // Commit in two steps, for outputs that appear together or not at all:
  // Finish closes the file under its temporary name, Place names it.
  bool Finish(std::string* error);
  bool Place(std::string* error) { return file_.Place(error); }
  bool MadeNewName() const { return file_.MadeNewName(); }
  int64_t Blocks() const { return blocks_; }
  bool EndsWithDisconnect() const { return endsWithDisconnect_; }

 private:
  void CopyBytes(int64_t from, int64_t to);
  // Where the output's first byte lies in its file (-1: not a regular file).
  int64_t start_ = -1;
  void MendBlock(const Suspect& suspect, bool closing);

  InputDemo* input_;
  const command::Console& console_;
  bool keepDamage_;
  verdict::BlockMender mender_;
  command::OutputFile file_;
  std::unique_ptr<msg::DemoWriter> writer_;
  // What Ahead placed: the input's bytes from aheadBegin_ (-1: none, or
  // already used) at aheadAt_, handed over up to aheadSent_.
  std::unique_ptr<demo::BackgroundCopy> ahead_;
  int64_t aheadBegin_ = -1, aheadAt_ = 0, aheadSent_ = 0;
  bool aheadUsed_ = false;
  int error_ = 0;
  int64_t blocks_ = 0;
  bool endsWithDisconnect_ = false;
};

}  // namespace kel::edit
