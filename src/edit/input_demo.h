// An input demo of the editing commands: a reader that walks its blocks and a
// descriptor that long runs of its bytes are copied from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/console.h"
#include "message/demo_reader.h"

namespace kel::edit {

class InputDemo {
 public:
  InputDemo() = default;
  InputDemo(const InputDemo&) = delete;
  InputDemo& operator=(const InputDemo&) = delete;
  ~InputDemo();

  // Opens `path` (checked with command::DemoInputProblem before) and checks
  // that it starts like a demo; otherwise writes the error line and returns
  // false. Messages call it `name` (standard input is read from a copy).
  bool Open(const command::Console& console, const std::string& path, const std::string& name);
  bool Open(const command::Console& console, const std::string& path) { return Open(console, path, path); }
  msg::DemoReader& Reader() { return *reader_; }
  // The header line, kept after the reader is let go.
  const std::string& HeaderLine() const { return header_; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // After a walk to its end: reports a damaged tail, which the commands leave
  // out, and returns false (after the error line) when the file could not be
  // read.
  bool CheckWalk(const command::Console& console);
  // How the walk ended when another reader (a second thread's) read the rest.
  void TakeResult(const msg::WalkResult& result) { result_ = result; }
  // Reads `length` bytes at `offset` again (a block the walk has passed);
  // false after the error line.
  bool ReadBack(const command::Console& console, int64_t offset, int64_t length, std::vector<uint8_t>* bytes);
  // The view angles of the block at `offset` (a block the walk has passed);
  // false after the error line.
  bool AnglesAt(const command::Console& console, int64_t offset, std::array<uint32_t, 3>* angles);
  // Lets the reader and its buffer go; the descriptor stays for copying.
  void StopWalking() { reader_.reset(); }

 private:
  std::string path_;
  std::string header_;
  std::unique_ptr<msg::DemoReader> reader_ = std::make_unique<msg::DemoReader>();
  int fd_ = -1;
  std::optional<msg::WalkResult> result_;
};

}  // namespace kel::edit
