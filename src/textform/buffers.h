// Large-buffer input and output for the text form, so both directions stream
// with memory independent of the file's size.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "command/text_writer.h"

namespace kel::textform {

// Bytes from a file descriptor, or from memory (tests, fuzzing), seen through
// a window that holds at least what the caller asked for.
class InputBuffer {
 public:
  explicit InputBuffer(int fd, size_t size = size_t{1} << 20);
  explicit InputBuffer(std::span<const uint8_t> memory);

  // Makes `n` bytes available at Data() unless the input ends first; false
  // then (Available() says how many there are). A failed read sets Error().
  bool Ensure(size_t n);
  const uint8_t* Data() const { return data_ + pos_; }
  size_t Available() const { return len_ - pos_; }
  void Consume(size_t n) {
    pos_ += n;
    consumed_ += static_cast<int64_t>(n);
  }
  int64_t Consumed() const { return consumed_; }
  // The next line without its '\n' (nor a '\r' before it); false at the end
  // of the input. The last line may lack its '\n'.
  bool NextLine(std::string_view* line);
  int Error() const { return error_; }

 private:
  bool Refill(size_t need);
  int fd_ = -1;
  std::vector<uint8_t> storage_;
  const uint8_t* data_ = nullptr;
  size_t pos_ = 0, len_ = 0;
  int64_t consumed_ = 0;
  bool ended_ = false;
  int error_ = 0;
  size_t scanned_ = 0;  // bytes after pos_ already known to hold no '\n'
};

// The text goes out through the program's one text writer.
using OutputBuffer = command::TextWriter;

}  // namespace kel::textform
