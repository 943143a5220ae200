// Writing a new demo from pieces: header line, new blocks, and long runs of
// an input's blocks moved by the kernel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/output_file.h"
#include "edit/block_facts.h"
#include "message/demo_writer.h"

namespace kel::edit {

class DemoOutput {
 public:
  // Opens the temporary file; false with the reason in `error`.
  bool Open(const std::string& path, std::string* error);
  void HeaderLine(std::string_view line) { writer_->WriteHeaderLine(line); }
  void Block(const std::array<uint32_t, 3>& angleBits, const std::vector<uint8_t>& messages);
  // A block holding one DISCONNECT: a client stops playing there.
  void Disconnect(const std::array<uint32_t, 3>& angleBits);
  // The blocks of `run`, from `inFd`.
  void Copy(int inFd, const BlockRun& run);
  // Renames the file into place; false with the reason in `error` when any
  // write failed.
  bool Commit(std::string* error);
  // Commit in two steps, for outputs that appear together or not at all:
  // Finish closes the file under its temporary name, Place names it.
  bool Finish(std::string* error);
  bool Place(std::string* error) { return file_.Place(error); }
  bool MadeNewName() const { return file_.MadeNewName(); }
  int64_t Blocks() const { return blocks_; }

 private:
  command::OutputFile file_;
  std::unique_ptr<msg::DemoWriter> writer_;
  int error_ = 0;
  int64_t blocks_ = 0;
};

}  // namespace kel::edit
