#include "textform/text_form.h"

#include <cstring>

#include "command/console.h"
#include "textform/message_text.h"

namespace kel::textform {
namespace {

constexpr size_t kBlockHeader = 16;    // length + three view angles
constexpr size_t kMaxHeaderLine = 16;  // a demo's header line ends within this many bytes
constexpr size_t kTailPiece = kRawPerLine * 2048;

constexpr char kNotADemo[] = "is not a demo file (no line feed in its first 16 bytes)";

uint32_t Word32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutWord32(std::vector<uint8_t>& out, uint32_t w) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(w >> shift));
}

void WriteHeaderLine(std::string_view header, OutputBuffer& text) {
  char* p = text.Reserve(QuotedRoom(header.size()) + 8);
  std::memcpy(p, "header ", 7);
  p = AppendQuoted(p + 7, header);
  *p++ = '\n';
  text.Commit(p);
}

void WriteBlockLine(int64_t index, const uint8_t* record, OutputBuffer& text) {
  char* p = text.Reserve(6 + kMaxNumberText * 4 + 4);
  std::memcpy(p, "block ", 6);
  p = AppendInt(p + 6, index);
  for (size_t k = 0; k < 3; ++k) {
    *p++ = ' ';
    p = AppendFloat(p, Word32(record + 4 + 4 * k));
  }
  *p++ = '\n';
  text.Commit(p);
}

// Everything from here to the end of the input, as raw lines after "tail".
void WriteTail(InputBuffer& demo, OutputBuffer& text) {
  if (!demo.Ensure(1)) return;
  text.Append("tail\n");
  while (demo.Ensure(1)) {
    demo.Ensure(kTailPiece);
    const size_t n = std::min(demo.Available(), kTailPiece);
    WriteRawLines({demo.Data(), n}, text);
    demo.Consume(n);
  }
}

}  // namespace

size_t HeaderLineLength(InputBuffer& demo) {
  demo.Ensure(kMaxHeaderLine);
  const size_t look = std::min(demo.Available(), kMaxHeaderLine);
  const void* nl = look == 0 ? nullptr : std::memchr(demo.Data(), '\n', look);
  return nl == nullptr ? 0 : static_cast<size_t>(static_cast<const uint8_t*>(nl) - demo.Data()) + 1;
}

std::string WriteText(InputBuffer& demo, int64_t size, OutputBuffer& text, command::Progress* progress) {
  const size_t headerLength = HeaderLineLength(demo);
  if (demo.Error() != 0) return "read error: " + command::ErrnoText(demo.Error());
  if (headerLength == 0) return kNotADemo;
  WriteHeaderLine({reinterpret_cast<const char*>(demo.Data()), headerLength}, text);
  demo.Consume(headerLength);

  int64_t remaining = size - static_cast<int64_t>(headerLength);
  for (int64_t index = 0; remaining >= static_cast<int64_t>(kBlockHeader); ++index) {
    if (!demo.Ensure(kBlockHeader)) break;
    const auto length = static_cast<int32_t>(Word32(demo.Data()));
    // A negative length, or one that passes the end of the file, starts the tail.
    if (length < 0 || length > remaining - static_cast<int64_t>(kBlockHeader)) break;
    const size_t record = kBlockHeader + static_cast<size_t>(length);
    if (!demo.Ensure(record)) break;
    WriteBlockLine(index, demo.Data(), text);
    WriteMessageLines({demo.Data() + kBlockHeader, static_cast<size_t>(length)}, text);
    demo.Consume(record);
    remaining -= static_cast<int64_t>(record);
    if (progress != nullptr) progress->Update(demo.Consumed());
  }
  WriteTail(demo, text);
  if (demo.Error() != 0) return "read error: " + command::ErrnoText(demo.Error());
  return {};
}

namespace {

// Reads the lines of a text one at a time and writes the demo as it goes:
// one block's bytes are held until the next block (or the end) closes it.
class Builder {
 public:
  explicit Builder(std::ostream& demo) : demo_(demo) {}

  void Line(std::string_view line, int64_t number) {
    LineScanner scan(line, number);
    if (scan.AtEnd() || line[line.find_first_not_of(" \t")] == '#') return;  // blank or comment
    const std::string_view word = scan.Expect("a line kind");
    if (state_ == State::kStart) {
      if (word != "header") scan.FailToken("the text must start with a header line (header \"-1\\n\")");
      Header(scan);
      return;
    }
    if (word == "raw") return Raw(scan);
    if (state_ == State::kTail) scan.FailToken("only raw lines may follow the tail line");
    if (word == "block") return Block(scan);
    if (word == "tail") return Tail(scan);
    if (word == "header") scan.FailToken("a second header line");
    if (state_ != State::kBlock) scan.FailToken("message before the first block line");
    if (!ReadMessageLine(word, scan, block_)) scan.FailToken("unknown message '" + std::string(word) + "'");
  }

  void Finish(int64_t lines) {
    if (state_ == State::kStart) throw TextFault({lines + 1, 1, "no header line (the text is empty)"});
    CloseBlock();
  }

 private:
  enum class State { kStart, kHeader, kBlock, kTail };

  void Header(LineScanner& scan) {
    std::string header;
    if (!scan.AtQuote()) scan.FailAt(scan.Position(), "the header line is a quoted string (header \"-1\\n\")");
    scan.Value(&header);
    const size_t nl = header.find('\n');
    if (nl != header.size() - 1) scan.FailToken("a header line ends with its only \\n");
    if (header.size() > kMaxHeaderLine) scan.FailToken("a header line holds at most 16 bytes");
    scan.ExpectEnd();
    demo_.write(header.data(), static_cast<std::streamsize>(header.size()));
    state_ = State::kHeader;
  }

  void Block(LineScanner& scan) {
    CloseBlock();
    int64_t number = 0;
    scan.Check(ParseInt(scan.Expect("the block number"), 0, INT64_MAX / 2, &number), "block number");
    record_.clear();
    PutWord32(record_, 0);  // the length, set when the block closes
    for (int k = 0; k < 3; ++k) {
      uint32_t bits = 0;
      scan.Check(ParseFloat(scan.Expect("three view angles"), &bits), "view angle");
      PutWord32(record_, bits);
    }
    scan.ExpectEnd();
    blockLine_ = scan.Number();
    block_.clear();
    state_ = State::kBlock;
  }

  void Tail(LineScanner& scan) {
    scan.ExpectEnd();
    CloseBlock();
    state_ = State::kTail;
  }

  void Raw(LineScanner& scan) {
    if (state_ == State::kHeader) scan.FailToken("raw bytes before the first block line");
    std::vector<uint8_t>& out = state_ == State::kTail ? tail_ : block_;
    while (!scan.AtEnd()) {
      const std::string_view pair = scan.Word();
      uint8_t value = 0;
      if (!ParseHexPair(pair, &value)) scan.FailToken("raw bytes are pairs of hex digits");
      out.push_back(value);
    }
    if (state_ == State::kTail) {
      demo_.write(reinterpret_cast<const char*>(tail_.data()), static_cast<std::streamsize>(tail_.size()));
      tail_.clear();
    }
  }

  void CloseBlock() {
    if (state_ != State::kBlock) return;
    if (block_.size() > INT32_MAX) throw TextFault({blockLine_, 1, "block holds more than 2147483647 bytes"});
    const auto length = static_cast<uint32_t>(block_.size());
    for (int k = 0; k < 4; ++k) record_[static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (8 * k));
    demo_.write(reinterpret_cast<const char*>(record_.data()), static_cast<std::streamsize>(record_.size()));
    demo_.write(reinterpret_cast<const char*>(block_.data()), static_cast<std::streamsize>(block_.size()));
    state_ = State::kHeader;
  }

  std::ostream& demo_;
  State state_ = State::kStart;
  std::vector<uint8_t> record_, block_, tail_;
  int64_t blockLine_ = 0;
};

}  // namespace

bool BuildDemo(InputBuffer& text, std::ostream& demo, TextError* error, command::Progress* progress) {
  Builder builder(demo);
  int64_t number = 0;
  try {
    std::string_view line;
    while (text.NextLine(&line)) {
      builder.Line(line, ++number);
      if (progress != nullptr) progress->Update(text.Consumed());
    }
    builder.Finish(number);
  } catch (const TextFault& fault) {
    *error = fault.error;
    return false;
  }
  return true;
}

}  // namespace kel::textform
