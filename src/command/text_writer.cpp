#include "command/text_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace kel::command {

struct TextWriter::Writer {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<char> text;  // filled, then written by the thread, then filled again
  size_t size = 0;         // of text, to write; 0 once written
  bool stop = false;
  std::thread thread;

  void Run(std::ostream& out) {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      changed.wait(held, [this] { return size > 0 || stop; });
      if (size == 0) return;
      held.unlock();
      out.write(text.data(), static_cast<std::streamsize>(size));
      held.lock();
      size = 0;
      changed.notify_all();
    }
  }
};

TextWriter::TextWriter(std::ostream& out, size_t size) : out_(out), buffer_(size), end_(buffer_.data()) {}

TextWriter::~TextWriter() {
  if (writer_ == nullptr) return;
  {
    const std::lock_guard<std::mutex> held(writer_->lock);
    writer_->stop = true;
  }
  writer_->changed.notify_all();
  writer_->thread.join();
}

void TextWriter::WriteOnThread() {
  if (writer_ != nullptr) return;
  writer_ = std::make_unique<Writer>();
  writer_->text.resize(buffer_.size());
  Writer* writer = writer_.get();
  std::ostream& out = out_;
  writer_->thread = std::thread([writer, &out] { writer->Run(out); });
}

void TextWriter::WaitWritten() {
  std::unique_lock<std::mutex> held(writer_->lock);
  writer_->changed.wait(held, [this] { return writer_->size == 0; });
}

void TextWriter::HandOn() {
  const size_t used = static_cast<size_t>(end_ - buffer_.data());
  if (writer_ == nullptr) {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used));
  } else if (used > 0) {
    WaitWritten();
    // The buffers trade places: the written one is filled next.
    std::swap(buffer_, writer_->text);
    {
      const std::lock_guard<std::mutex> held(writer_->lock);
      writer_->size = used;
    }
    writer_->changed.notify_all();
  }
  end_ = buffer_.data();
}

char* TextWriter::Grow(size_t n) {
  HandOn();
  if (n > buffer_.size()) {
    buffer_.resize(n);
    end_ = buffer_.data();
  }
  return end_;
}

void TextWriter::Append(std::string_view text) {
  char* p = Reserve(text.size());
  std::memcpy(p, text.data(), text.size());
  Commit(p + text.size());
}

bool TextWriter::Flush() {
  HandOn();
  if (writer_ != nullptr) WaitWritten();
  return static_cast<bool>(out_);
}

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two decimal digits of `v` (below 100) at `p`.
void PutPair(char* p, uint32_t v) { std::memcpy(p, kPairs + 2 * v, 2); }

// Six decimals of a float's value: its significand times 15625 (10^6 is
// 15625 * 2^6) shifted by the exponent plus six, rounded to nearest, ties to
// even. False when the result would not fit 64 bits.
bool MillionthsOfFloat(uint32_t bits, uint64_t* millionths) {
  const uint32_t exponent = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  const uint64_t scaled = uint64_t{exponent == 0 ? fraction : (fraction | 0x800000u)} * 15625;  // below 2^38
  const int shift = (exponent == 0 ? -149 : static_cast<int>(exponent) - 150) + 6;
  if (shift >= 0) {
    if (shift > 25) return false;
    *millionths = scaled << shift;
    return true;
  }
  const int down = -shift;
  if (down > 40) {  // less than half a millionth
    *millionths = 0;
    return true;
  }
  const uint64_t whole = scaled >> down;
  const uint64_t rest = scaled & ((uint64_t{1} << down) - 1);
  const uint64_t half = uint64_t{1} << (down - 1);
  *millionths = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
  return true;
}

}  // namespace

namespace {

// "-" when negative, the whole part and six decimals of a count of millionths.
char* AppendMillionths(char* p, bool negative, uint64_t millionths) {
  if (negative) *p++ = '-';
  const uint64_t whole = millionths / 1000000;
  if (whole < 10) {
    *p++ = static_cast<char>('0' + whole);
  } else if (whole < 100) {
    PutPair(p, static_cast<uint32_t>(whole));
    p += 2;
  } else if (whole < 1000) {
    *p++ = static_cast<char>('0' + whole / 100);
    PutPair(p, static_cast<uint32_t>(whole % 100));
    p += 2;
  } else if (whole < 10000) {
    PutPair(p, static_cast<uint32_t>(whole / 100));
    PutPair(p + 2, static_cast<uint32_t>(whole % 100));
    p += 4;
  } else {
    p = std::to_chars(p, p + 24, whole).ptr;
  }
  *p++ = '.';
  const auto decimals = static_cast<uint32_t>(millionths % 1000000);
  PutPair(p, decimals / 10000);
  PutPair(p + 2, decimals / 100 % 100);
  PutPair(p + 4, decimals % 100);
  return p + 6;
}

}  // namespace

char* AppendFixed6(char* p, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude < 1e12) {  // false for a NaN
    // A whole number of 64ths (every coordinate and angle step) has six
    // exact decimals: a 64th is 15625 millionths.
    const double sixtyFourths = magnitude * 64;
    const auto n = static_cast<uint64_t>(sixtyFourths);
    if (static_cast<double>(n) == sixtyFourths)
      return AppendMillionths(p, std::signbit(value), n / 64 * 1000000 + n % 64 * 15625);
    uint64_t millionths = 0;
    if (static_cast<double>(static_cast<float>(value)) == value &&
        MillionthsOfFloat(std::bit_cast<uint32_t>(static_cast<float>(value)), &millionths))
      return AppendMillionths(p, std::signbit(value), millionths);
  }
  return std::to_chars(p, p + kMaxFixedText, value, std::chars_format::fixed, 6).ptr;
}

}  // namespace kel::command
