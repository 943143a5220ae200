// The one text writer of the program's large outputs (--text, the message
// listing of -s NAME 21): text gathered in a large buffer and handed on in
// big pieces, and the number formatting that fills it with std::to_chars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace kel::command {

// Text gathered in a large buffer and handed to a stream in pieces of the
// buffer's size: an FdBuf of the same size or smaller passes each piece to one
// write(2).
class TextWriter {
 public:
  explicit TextWriter(std::ostream& out, size_t size = size_t{1} << 20);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  // From now on a full buffer is written by a thread of its own while the
  // next one fills, so the text is made and written at once. The stream is
  // then the thread's until Flush returns: write nothing else to it.
  void WriteOnThread();
  // Room for `n` chars at the returned pointer; give the end to Commit.
  char* Reserve(size_t n) {
    if (n > static_cast<size_t>(buffer_.data() + buffer_.size() - end_)) return Grow(n);
    return end_;
  }
  void Commit(char* end) { end_ = end; }
  void Append(std::string_view text);
  // Hands everything to the stream; false when the stream has failed.
  bool Flush();

 private:
  char* Grow(size_t n);
  // Hands the buffer's text on (to the thread when there is one).
  void HandOn();
  // Waits until the thread has written what it was given.
  void WaitWritten();
  std::ostream& out_;
  std::vector<char> buffer_;
  char* end_;
  // The thread's side: the text it writes, and the buffer it wrote last,
  // to be filled next.
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

// Room AppendFixed6 needs at most: the longest double in fixed notation.
inline constexpr size_t kMaxFixedText = 330;

// `value` with six decimals, the bytes of std::to_chars(fixed, 6) and of
// printf's "%f" (rounded to nearest, ties to even; "-0.000000" for a negative
// zero): a value a float holds exactly is formatted with integer arithmetic,
// anything else by std::to_chars. Returns the end of what it wrote at `p`.
char* AppendFixed6(char* p, double value);

}  // namespace kel::command
