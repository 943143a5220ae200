/*
 * Writes a mended copy of a demo one block at a time. Each block from the reader is dropped, cut
 * back to its last decodable message, copied unchanged, or split into blocks of at most
 * kMaxPlayableBlock bytes. Each such change is reported to the ChangeSink and counted. Mender
 * carries protocol state from block to block, because WalkBlock needs the protocol in force to
 * decode the next block. It also remembers whether the last block written ends in a DISCONNECT, so
 * that Finish appends one only when needed.
 */
#include "summary/repair.h"

#include <cstring>
#include <vector>

#include "message/message.h"
#include "summary/block_messages.h"

namespace kel::summary {

namespace {

void WriteBlock(std::ostream& out, std::span<const uint8_t> head, std::span<const uint8_t> messages) {
  const uint32_t length = static_cast<uint32_t>(messages.size());
  char field[4];
  // The length is written little-endian from the bytes kept, not copied from the head: 300 bytes
  // gives 2C 01 00 00. Only the view angles, bytes 4 to 15 of the head, are reused.
  for (int k = 0; k < 4; ++k) field[k] = static_cast<char>((length >> (8 * k)) & 0xFF);
  out.write(field, 4);
  out.write(reinterpret_cast<const char*>(head.data() + 4), 12);  // the view angles
  out.write(reinterpret_cast<const char*>(messages.data()), static_cast<std::streamsize>(messages.size()));
}

std::string Where(const BlockRecord& block) {
  return "block " + std::to_string(block.index) + " at offset " + std::to_string(block.offset) + ": ";
}

class Mender {
 public:
  Mender(std::ostream& out, const ChangeSink& changed) : out_(out), changed_(changed) {}

  void OnBlock(const BlockRecord& block) {
    if (block.length == 0) return Change(Where(block) + "length 0; dropped");
    if (!block.held) return Change(Where(block) + std::to_string(block.length) + " bytes, too long to split; dropped");
    const std::optional<int32_t> protocolBefore = protocol_;
    const msg::Protocol levelBefore = levelProtocol_;
    // This walk advances the protocol state. Copies are taken just before so the block can be
    // walked again from the same state.
    const BlockMessages facts = WalkBlock(block, nullptr, levelProtocol_, &protocol_, nullptr);
    int64_t keep = facts.decodedEnd;
    if (facts.undecodable) {
      const int64_t lost = block.length - keep;
      Change(Where(block) + facts.undecodable->what + "; the " + std::to_string(lost) +
             (lost == 1 ? " byte" : " bytes") + " from offset " + std::to_string(block.offset + 16 + keep) +
             " dropped");
    }
    if (keep == 0) {
      if (facts.undecodable) Change(Where(block) + "no whole message left; dropped");
      return;
    }
    const std::span<const uint8_t> kept = block.messages.first(static_cast<size_t>(keep));
    if (keep <= kMaxPlayableBlock) {
      // Only an untouched block is written as one span of head and messages; any trimmed block
      // gets a new length through WriteBlock.
      if (keep == block.length)  // unchanged: head and messages lie together
        out_.write(reinterpret_cast<const char*>(block.head.data()), 16 + block.length);
      else
        WriteBlock(out_, block.head, kept);
      endsWithDisconnect_ = facts.endsWithDisconnect;
      return;
    }
    // The message ends are wanted only here: walk the block again for them.
    std::optional<int32_t> again = protocolBefore;
    msg::Protocol levelAgain = levelBefore;
    // Walking from the saved state decodes the block exactly as the first walk did. It leaves
    // protocol_, already advanced once, as it is.
    WalkBlock(block, nullptr, levelAgain, &again, &ends_);
    Split(block, kept, facts.endsWithDisconnect);
  }

  void OnTruncated(const BlockReader& reader) {
    Change("cut block at offset " + std::to_string(reader.TailOffset()) + " (" + std::to_string(reader.TailBytes()) +
           (reader.TailBytes() == 1 ? " byte" : " bytes") + " left); dropped");
  }

  void Finish() {
    if (endsWithDisconnect_) return;
    // The program's own closing block: zero view angles, one DISCONNECT.
    const uint8_t head[16] = {};
    std::vector<uint8_t> message;
    msg::EncodeMessage(msg::Disconnect{}, msg::kDefaultProtocol, message);
    WriteBlock(out_, head, message);
    Change("DISCONNECT block appended");
  }

  int64_t Changes() const { return changes_; }

 private:
  void Change(const std::string& what) {
    ++changes_;
    changed_(what);
  }

  // Cuts `kept` at message ends into pieces of at most 64,000 bytes. A single
  // message longer than that cannot play and is dropped.
  void Split(const BlockRecord& block, std::span<const uint8_t> kept, bool endsWithDisconnect) {
    // start is where the current piece begins and last is the latest message end that fits. With
    // ends at 30000, 50000 and 70000: at 70000 the piece would be too long, so [0, 50000) is
    // written. [50000, 70000) then fits and is written at the end, giving 2 pieces.
    int64_t pieces = 0, start = 0, last = 0;
    auto emit = [&](int64_t end) {
      if (end > start) {
        WriteBlock(out_, block.head, kept.subspan(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        ++pieces;
      }
      start = end;
    };
    for (const uint32_t end : ends_) {
      if (end - start > kMaxPlayableBlock) {
        emit(last);
        if (end - start > kMaxPlayableBlock) {
          Change(Where(block) + "a message of " + std::to_string(end - start) + " bytes at offset " +
                 std::to_string(block.offset + 16 + start) + " is over 64,000 bytes; dropped");
          start = end;
        }
      }
      last = end;
    }
    emit(last);
    // The block's DISCONNECT counts only if at least one piece was written.
    endsWithDisconnect_ = endsWithDisconnect && pieces > 0;
    const std::string size = Where(block) + std::to_string(block.length) + " bytes, over 64,000; ";
    if (pieces == 0)
      Change(size + "dropped");
    else
      Change(size + "split into " + std::to_string(pieces) + (pieces == 1 ? " block" : " blocks"));
  }

  std::ostream& out_;
  const ChangeSink& changed_;
  msg::Protocol levelProtocol_;
  std::optional<int32_t> protocol_;
  std::vector<uint32_t> ends_;
  bool endsWithDisconnect_ = false;
  int64_t changes_ = 0;
};

}  // namespace

int64_t RepairDemo(BlockReader& reader, const std::string& header, std::ostream& out, const ChangeSink& changed,
                   const std::function<void(int64_t)>& progress) {
  // The header line is copied as read, before any block.
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  Mender mender(out, changed);
  BlockRecord block;
  for (;;) {
    const ReadStatus status = reader.Next(&block);
    if (status == ReadStatus::kBlock) {
      mender.OnBlock(block);
      if (progress) progress(reader.Position());
      continue;
    }
    // On a read error Finish is skipped, so no DISCONNECT is appended.
    if (status == ReadStatus::kReadError) return -1;
    if (status == ReadStatus::kTruncated) mender.OnTruncated(reader);
    break;
  }
  mender.Finish();
  return mender.Changes();
}

}  // namespace kel::summary
