#include "verdict/repair.h"

#include <vector>

#include "message/demo_writer.h"
#include "message/message.h"

namespace kel::verdict {

namespace {

// A run of blocks copied as they are is handed to the copy in pieces of this
// many bytes, so that the copy keeps pace with the walk.
constexpr int64_t kRunPiece = int64_t{8} << 20;

class Repairer {
 public:
  Repairer(std::ostream& out, const ChangeSink& changed, BackgroundCopy* copy)
      : out_(out), writer_(out), mender_(changed), changed_(changed), copy_(copy) {}

  void OnBlock(const BlockRecord& block) {
    MendedBlock mended = mender_.Mend(block, true);
    if (mended.Dropped() || mender_.OtherProtocol()) return;
    // A block that closes with a DISCONNECT waits until it is known whether
    // more of the demo follows it.
    if (held_) {
      mender_.Reopen(*held_);
      Write(*held_, nullptr);
      held_.reset();
    }
    if (mended.endsWithDisconnect) {
      BlockMender::Own(mended, block);
      held_ = std::move(mended);
      return;
    }
    Write(mended, &block);
  }

  void OnTruncated(const BlockReader& reader) {
    Change("cut block at offset " + std::to_string(reader.TailOffset()) + " (" + std::to_string(reader.TailBytes()) +
           (reader.TailBytes() == 1 ? " byte" : " bytes") + " left); dropped");
  }

  void Finish() {
    EndRun();
    if (held_) {
      Write(*held_, nullptr);
      held_.reset();
      return;
    }
    // The program's own closing block: zero view angles, one DISCONNECT.
    Settle();
    const uint32_t angles[3] = {};
    writer_.WriteBlock(angles, std::vector<msg::Message>{msg::Disconnect{}});
    Change("DISCONNECT block appended");
  }

  const BlockMender& Mender() const { return mender_; }
  int64_t Changes() const { return mender_.Changes() + changes_; }
  // 0, or the errno of a copy that failed; waits for the copies given.
  int CopyError() {
    Settle();
    return copyError_;
  }

 private:
  void Change(const std::string& what) {
    ++changes_;
    if (changed_) changed_(what);
  }

  // `block` is the block as read, for one that is written unchanged.
  void Write(const MendedBlock& mended, const BlockRecord* block) {
    if (mended.unchanged && copy_ != nullptr) {
      // Blocks written as they are gather into a run, copied when it ends.
      const int64_t end = block->End();
      if (runEnd_ != block->offset) EndRun();
      if (runBegin_ == runEnd_) runBegin_ = block->offset;
      runEnd_ = end;
      if (runEnd_ - runBegin_ >= kRunPiece) EndRun();
      return;
    }
    Settle();
    if (mended.unchanged) {
      // Head and messages lie together in the reader's buffer.
      writer_.WriteRaw({block->head.data(), block->head.size() + static_cast<size_t>(block->length)});
      return;
    }
    for (const std::vector<uint8_t>& piece : mended.pieces)
      writer_.WriteBlock(mended.angleBits, {piece.data(), piece.size()});
  }

  // Hands the run gathered to the copy.
  void EndRun() {
    if (runBegin_ == runEnd_) return;
    out_.flush();  // what was written before the run
    copy_->Copy(runBegin_, runEnd_);
    runBegin_ = runEnd_ = 0;
  }

  // Before `out` is written to: the runs before are copied.
  void Settle() {
    if (copy_ == nullptr) return;
    EndRun();
    if (const int error = copy_->Wait(); error != 0 && copyError_ == 0) copyError_ = error;
  }

  std::ostream& out_;
  msg::DemoWriter writer_;
  BlockMender mender_;
  ChangeSink changed_;
  BackgroundCopy* copy_;
  int64_t runBegin_ = 0, runEnd_ = 0;  // the input's bytes of the blocks not yet copied
  int copyError_ = 0;
  std::optional<MendedBlock> held_;
  int64_t changes_ = 0;
};

}  // namespace

Repaired RepairDemo(BlockReader& reader, const std::string& header, std::ostream& out, const ChangeSink& changed,
                    const std::function<void(int64_t)>& progress, BackgroundCopy* copy) {
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  Repairer repairer(out, changed, copy);
  Repaired result;
  BlockRecord block;
  for (;;) {
    const ReadStatus status = reader.Next(&block);
    if (status == ReadStatus::kBlock) {
      repairer.OnBlock(block);
      if (const auto& protocol = repairer.Mender().OtherProtocol()) {
        repairer.CopyError();  // what was written before stays, as on standard output it must
        result.status = Repaired::Status::kOtherProtocol;
        result.protocol = *protocol;
        result.block = repairer.Mender().OtherProtocolBlock();
        return result;
      }
      if (progress) progress(reader.Position());
      continue;
    }
    if (status == ReadStatus::kReadError) {
      repairer.CopyError();
      result.status = Repaired::Status::kReadError;
      return result;
    }
    if (status == ReadStatus::kTruncated) repairer.OnTruncated(reader);
    break;
  }
  repairer.Finish();
  if (repairer.CopyError() != 0) {
    result.status = Repaired::Status::kCopyError;
    result.error = repairer.CopyError();
    return result;
  }
  result.changes = repairer.Changes();
  return result;
}

}  // namespace kel::verdict
