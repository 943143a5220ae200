// Formatted console output to any std::ostream, checked like printf.
#pragma once

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string_view>

namespace kel::command {

void Print(std::ostream& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The text of one printout built piece by piece on the stack and handed to
// the stream's buffer in one piece when done: the same bytes as Print's
// conversions ("%d", "%02X", "%f") without a format to read. For the
// printouts repeated for every message of a demo.
class PrintText {
 public:
  explicit PrintText(std::ostream& out) : out_(out) {}
  ~PrintText() { Flush(); }
  PrintText(const PrintText&) = delete;
  PrintText& operator=(const PrintText&) = delete;

  PrintText& Text(std::string_view text) {
    if (text.size() > sizeof buf_ - used_) return LongText(text);
    std::memcpy(buf_ + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  PrintText& Int(int value) {  // "%d"
    if (value >= 0 && value < 10 && used_ < sizeof buf_) {
      buf_[used_++] = static_cast<char>('0' + value);
      return *this;
    }
    return LongInt(value);
  }
  PrintText& Hex02(unsigned value);  // "%02X"
  PrintText& Fixed(double value);    // "%f"

 private:
  char* Room(size_t n) {
    if (n > sizeof buf_ - used_) Flush();
    return buf_ + used_;
  }
  void Flush();
  PrintText& LongText(std::string_view text);
  PrintText& LongInt(int value);
  std::ostream& out_;
  size_t used_ = 0;
  char buf_[2048];
};

}  // namespace kel::command
