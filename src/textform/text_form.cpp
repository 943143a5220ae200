#include "textform/text_form.h"

#include <algorithm>
#include <cstring>

#include "codec/field_codec.h"
#include "command/console.h"
#include "demo/block_reader.h"
#include "demo/demo_file.h"
#include "message/demo_writer.h"
#include "textform/message_text.h"

namespace kel::textform {
namespace {

// A demo's header line ends within this many bytes.
constexpr auto kHeaderLineBytes = static_cast<size_t>(demo::kMaxHeaderLine);

void WriteHeaderLine(std::string_view header, OutputBuffer& text) {
  char* p = text.Reserve(QuotedRoom(header.size()) + 8);
  std::memcpy(p, "header ", 7);
  p = AppendQuoted(p + 7, header);
  *p++ = '\n';
  text.Commit(p);
}

void WriteBlockLine(const msg::Block& block, OutputBuffer& text) {
  char* p = text.Reserve(6 + kMaxNumberText * 4 + 4);
  std::memcpy(p, "block ", 6);
  p = AppendInt(p + 6, block.index);
  for (const uint32_t bits : block.angleBits) {
    *p++ = ' ';
    p = AppendFloat(p, bits);
  }
  *p++ = '\n';
  text.Commit(p);
}

// The bytes after the last whole block, as raw lines after "tail"; full
// lines whatever the size of the pieces the reader hands over.
void WriteTail(msg::DemoReader& demo, OutputBuffer& text) {
  msg::ByteSpan piece;
  std::vector<uint8_t> carry;
  bool first = true;
  while (demo.NextTailPiece(&piece)) {
    if (first) text.Append("tail\n");
    first = false;
    std::span<const uint8_t> bytes(piece.data, piece.size);
    if (!carry.empty()) {
      const size_t n = std::min(bytes.size(), kRawPerLine - carry.size());
      carry.insert(carry.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      bytes = bytes.subspan(n);
      if (carry.size() < kRawPerLine) continue;
      WriteRawLines(carry, text);
      carry.clear();
    }
    const size_t whole = bytes.size() - bytes.size() % kRawPerLine;
    WriteRawLines(bytes.first(whole), text);
    carry.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
  }
  WriteRawLines(carry, text);
}

}  // namespace

std::string WriteText(msg::DemoReader& demo, OutputBuffer& text, command::Progress* progress) {
  if (!demo.IsDemo()) return kNotADemo;
  WriteHeaderLine(demo.HeaderLine(), text);
  msg::Block block;
  msg::Protocol protocol;
  while (demo.Next(&block)) {
    WriteBlockLine(block, text);
    WriteMessageLines({block.messages.data, block.messages.size}, protocol, text);
    if (progress != nullptr) progress->Update(block.offset + block.length);
  }
  if (demo.Result().status == msg::WalkStatus::kReadError) return "read error";
  WriteTail(demo, text);
  return {};
}

namespace {

// Reads the lines of a text one at a time and writes the demo as it goes:
// one block's bytes are held until the next block (or the end) closes it.
class Builder {
 public:
  Builder(std::ostream& demo, const BuildOptions& options) : demo_(demo), options_(options) {}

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
    if (!ReadMessageLine(word, scan, protocol_, block_, options_.inOrder))
      scan.FailToken("unknown message '" + std::string(word) + "'");
    if (options_.blocks == BuildOptions::Blocks::kFit) pieces_.push_back({block_.size()});
    Grown(scan.Number());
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
    scan.Value(&header, true);
    const size_t nl = header.find('\n');
    if (nl != header.size() - 1) scan.FailToken("a header line ends with its only \\n");
    if (header.size() > kHeaderLineBytes) scan.FailToken("a header line holds at most 16 bytes");
    scan.ExpectEnd();
    demo_.WriteHeaderLine(header);
    state_ = State::kHeader;
  }

  void Block(LineScanner& scan) {
    CloseBlock();
    int64_t number = 0;
    scan.Check(ParseInt(scan.Expect("the block number"), 0, INT64_MAX / 2, &number), "block number");
    blockNumber_ = number;
    for (uint32_t& bits : angleBits_) scan.Check(ParseFloat(scan.Expect("three view angles"), &bits), "view angle");
    scan.ExpectEnd();
    blockLine_ = scan.Number();
    block_.clear();
    pieces_.clear();
    fittedBlocks_ = 0;
    fittedBytes_ = 0;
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
    if (state_ == State::kBlock) {
      // Raw bytes are glued to the raw bytes around them: a block is split
      // only where a message line or a run of raw lines ends.
      if (options_.blocks == BuildOptions::Blocks::kFit) {
        if (!pieces_.empty() && pieces_.back().rawEnd) pieces_.pop_back();
        pieces_.push_back({block_.size(), true});
      }
      Grown(scan.Number());
    }
    if (state_ == State::kTail) {
      WalkTail(scan.Number());
      demo_.WriteRaw({tail_.data(), tail_.size()});
      tail_.clear();
    }
  }

  // A block's lines pass the limit: without --fit-blocks or --keep-damage
  // it is refused at once; --fit-blocks writes what comes before the line
  // (or run of raw lines) that passed it. Either way a huge block is never
  // held whole.
  void Grown(int64_t line) {
    if (options_.blocks == BuildOptions::Blocks::kKeep || block_.size() <= static_cast<size_t>(demo::kMaxPlayableBlock))
      return;
    if (options_.blocks == BuildOptions::Blocks::kRefuse)
      throw TextFault({blockLine_, 1,
                       "block " + std::to_string(blockNumber_) + " passes 64,000 bytes of messages at line " +
                           std::to_string(line) + "; a player takes at most 64,000 (--fit-blocks splits it)"});
    const size_t cut = pieces_.size() >= 2 ? pieces_[pieces_.size() - 2].end : 0;
    if (block_.size() - cut > static_cast<size_t>(demo::kMaxPlayableBlock)) {
      const std::string what = pieces_.back().rawEnd ? "raw lines in a row pass 64,000 bytes"
                                                     : "a message of " + std::to_string(block_.size() - cut) + " bytes";
      throw TextFault({line, 1, what + "; a player takes at most 64,000 in a block, so it cannot be split off"});
    }
    Write({block_.data(), cut});
    ++fittedBlocks_;
    fittedBytes_ += cut;
    block_.erase(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(cut));
    Piece last = pieces_.back();
    last.end -= cut;
    pieces_.assign(1, last);
  }

  // The tail's bytes as a player reads them: a whole block there of length
  // 0 or over the limit is refused unless --keep-damage (a text edited by
  // hand can make one). A negative length ends the walk, as it ends a
  // player's; a block whose end is not in the text is the cut-short end
  // --text writes.
  void WalkTail(int64_t line) {
    for (size_t i = 0; i < tail_.size() && !tailWalk_.stopped;) {
      if (tailWalk_.rest > 0) {
        const size_t n = std::min(tail_.size() - i, tailWalk_.rest);
        i += n;
        tailWalk_.rest -= n;
        if (tailWalk_.rest == 0) TailBlockWhole(line);
        continue;
      }
      tailWalk_.head[tailWalk_.filled++] = tail_[i++];
      if (tailWalk_.filled < sizeof tailWalk_.head) continue;
      tailWalk_.filled = 0;
      tailWalk_.length = static_cast<int32_t>(codec::LoadLong(tailWalk_.head));
      if (tailWalk_.length < 0) {
        tailWalk_.stopped = true;
        break;
      }
      tailWalk_.rest = static_cast<size_t>(tailWalk_.length);
      if (tailWalk_.rest == 0) TailBlockWhole(line);
    }
  }

  void TailBlockWhole(int64_t line) const {
    if (options_.blocks == BuildOptions::Blocks::kKeep) return;
    const int32_t length = tailWalk_.length;
    if (length == 0)
      throw TextFault({line, 1,
                       "the raw bytes after the tail line make a block of length 0; a player stops at an empty "
                       "block (--keep-damage writes it)"});
    if (length > demo::kMaxPlayableBlock)
      throw TextFault({line, 1,
                       "the raw bytes after the tail line make a block of " + std::to_string(length) +
                           " bytes; a player takes at most 64,000 (--keep-damage writes it)"});
  }

  void CloseBlock() {
    if (state_ != State::kBlock) return;
    state_ = State::kHeader;
    const std::string name = "block " + std::to_string(blockNumber_);
    if (options_.blocks != BuildOptions::Blocks::kKeep && block_.empty()) {
      if (options_.blocks == BuildOptions::Blocks::kRefuse)
        throw TextFault(
            {blockLine_, 1, name + " holds no message; a player stops at an empty block (--fit-blocks leaves it out)"});
      options_.fitted({blockLine_, 1, name + " holds no message; left out"});
      return;
    }
    Write({block_.data(), block_.size()});
    if (fittedBlocks_ > 0)
      options_.fitted({blockLine_, 1,
                       name + " holds " + std::to_string(fittedBytes_ + block_.size()) +
                           " bytes of messages; split into " + std::to_string(fittedBlocks_ + 1) + " blocks"});
  }

  void Write(msg::ByteSpan messages) {
    if (!demo_.WriteBlock(angleBits_, messages))
      throw TextFault({blockLine_, 1, "block holds more than 2147483647 bytes"});
  }

  // Where a message line or a run of raw lines ends in the block's bytes.
  struct Piece {
    size_t end = 0;
    bool rawEnd = false;
  };
  // Where a player's walk over the tail's bytes stands: a block head being
  // gathered, or the message bytes of a block still to come.
  struct TailWalk {
    uint8_t head[demo::kBlockHeader] = {};
    size_t filled = 0;
    int32_t length = 0;
    size_t rest = 0;
    bool stopped = false;
  };

  msg::DemoWriter demo_;
  msg::Protocol protocol_;  // of the level, from its server info line
  const BuildOptions& options_;
  State state_ = State::kStart;
  int64_t blockNumber_ = 0;
  std::vector<Piece> pieces_;
  uint32_t angleBits_[3] = {};
  std::vector<uint8_t> block_, tail_;
  int64_t fittedBlocks_ = 0;  // written of the current block by --fit-blocks
  size_t fittedBytes_ = 0;
  TailWalk tailWalk_;
  int64_t blockLine_ = 0;
};

}  // namespace

bool LooksLikeDemo(InputBuffer& text) {
  text.Ensure(kHeaderLineBytes + 4);
  const uint8_t* bytes = text.Data();
  const size_t size = text.Available();
  if (size == 0) return false;
  const auto* lineFeed = static_cast<const uint8_t*>(std::memchr(bytes, '\n', std::min(size, kHeaderLineBytes)));
  if (lineFeed == nullptr) return false;
  const size_t lengthAt = static_cast<size_t>(lineFeed - bytes) + 1;
  return size - lengthAt >= 4 && bytes[lengthAt + 3] == 0;
}

bool BuildDemo(InputBuffer& text, std::ostream& demo, const BuildOptions& options, TextError* error,
               command::Progress* progress) {
  Builder builder(demo, options);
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
