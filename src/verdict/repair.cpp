#include "verdict/repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "message/demo_writer.h"
#include "message/message.h"
#include "verdict/block_search.h"

namespace kel::verdict {

namespace {

// A run of blocks copied as they are is handed to the copy in pieces of this
// many bytes, so that the copy keeps pace with the walk.
constexpr int64_t kRunPiece = int64_t{8} << 20;

class Repairer {
 public:
  Repairer(std::ostream& out, const ChangeSink& changed, demo::BackgroundCopy* copy)
      : out_(out), writer_(out), mender_(changed), changed_(changed), copy_(copy) {}

  void OnBlock(const demo::BlockRecord& block) { OnMended(mender_.Mend(block, true), block); }

  // A block that plays as it is, known so without its bytes.
  void OnPlaying(const demo::BlockRecord& block) {
    MendedBlock mended;
    mended.index = block.index;
    mended.offset = block.offset;
    mended.unchanged = true;
    OnMended(std::move(mended), block);
  }

  void OnMended(MendedBlock mended, const demo::BlockRecord& block) {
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

  void OnTruncated(int64_t tailOffset, int64_t tailBytes) {
    Change("cut block at offset " + std::to_string(tailOffset) + " (" + std::to_string(tailBytes) +
           (tailBytes == 1 ? " byte" : " bytes") + " left); dropped");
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
  BlockMender& Mender() { return mender_; }
  // Whether written blocks are copied from the input rather than written.
  bool Copies() const { return copy_ != nullptr; }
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
  void Write(const MendedBlock& mended, const demo::BlockRecord* block) {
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
  demo::BackgroundCopy* copy_;
  int64_t runBegin_ = 0, runEnd_ = 0;  // the input's bytes of the blocks not yet copied
  int copyError_ = 0;
  std::optional<MendedBlock> held_;
  int64_t changes_ = 0;
};

// What the second thread may keep: this much, and this much a block it
// walks, else it stops and the first thread walks on alone.
constexpr size_t kKeptBytes = size_t{4} << 20;
constexpr size_t kKeptPerBlock = 16;

// How many blocks from the start the second thread mends for the state it
// mends in: the first level's sign-on and more.
constexpr int kSignonBlocks = 64;

std::atomic<int64_t> repairSplit{kRepairNearTheMiddle};
std::atomic<int64_t> joinedRepairs{0};

// The second thread's share: from a block near the middle, which blocks play
// as they are (`Noted` length) and which must be mended again by the first
// thread (`~length`, with the mender's state before them).
struct LaterRepair {
  struct State {
    msg::Protocol protocol;
    LevelState level;
  };
  std::atomic<int64_t> start{kRepairNearTheMiddle};
  std::atomic<bool> cancel{false};
  State guess;
  std::vector<int32_t> blocks;
  std::vector<State> states;
  bool whole = false;  // read to the end without a read error or a protocol not decoded
  bool truncated = false;
  int64_t tailOffset = 0, tailBytes = 0;

  void Run(int fd, int64_t headerEnd, int64_t fileSize, int64_t at) {
    {
      demo::BlockReader reader(fd, size_t{256} << 10);
      reader.StartBlocksAt(headerEnd);
      BlockMender mender(nullptr);
      demo::BlockRecord block;
      for (int k = 0; k < kSignonBlocks && reader.Next(&block) == demo::ReadStatus::kBlock; ++k)
        mender.Mend(block, true);
      guess = {mender.Protocol(), mender.Level()};
      if (mender.OtherProtocol()) at = kRepairOneThread;
    }
    if (at == kRepairNearTheMiddle)
      at = FindBlockStart(fd, headerEnd + (fileSize - headerEnd) / 2, fileSize, guess.protocol, cancel);
    if (at < 0) {
      ::close(fd);
      start.store(kRepairOneThread, std::memory_order_release);
      return;
    }
    start.store(at, std::memory_order_release);
    Walk(fd, at);
    ::close(fd);
  }

  void Walk(int fd, int64_t at) {
    demo::BlockReader reader(fd);
    reader.StartBlocksAt(at);
    BlockMender mender(nullptr);
    mender.SetProtocol(guess.protocol);
    mender.SetLevel(guess.level);
    demo::BlockRecord block;
    for (;;) {
      if (cancel.load(std::memory_order_relaxed) ||
          blocks.size() * sizeof(int32_t) + states.size() * sizeof(State) > kKeptBytes + kKeptPerBlock * blocks.size())
        return;
      const demo::ReadStatus status = reader.Next(&block);
      if (status != demo::ReadStatus::kBlock) {
        whole = status != demo::ReadStatus::kReadError;
        truncated = status == demo::ReadStatus::kTruncated;
        tailOffset = reader.TailOffset();
        tailBytes = reader.TailBytes();
        return;
      }
      const State before{mender.Protocol(), mender.Level()};
      const MendedBlock mended = mender.Mend(block, true);
      if (mender.OtherProtocol()) return;
      if (mended.unchanged && !mended.endsWithDisconnect) {
        blocks.push_back(block.length);
      } else {
        blocks.push_back(~block.length);
        states.push_back(before);
      }
    }
  }
};

// The block at `offset` read back: its head and, when held, its messages.
bool ReadBackBlock(int fd, int64_t offset, int32_t length, std::vector<uint8_t>* bytes) {
  const bool held = length <= demo::kMaxHeldBlock;
  bytes->resize(static_cast<size_t>(demo::kBlockHeader) + (held ? static_cast<size_t>(length) : 0));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t got = ::pread(fd, bytes->data() + done, bytes->size() - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

void SetRepairSplit(int64_t at) { repairSplit.store(at, std::memory_order_relaxed); }
int64_t JoinedRepairs() { return joinedRepairs.load(std::memory_order_relaxed); }

Repaired RepairDemo(demo::BlockReader& reader, const std::string& header, std::ostream& out, const ChangeSink& changed,
                    const std::function<void(int64_t)>& progress, demo::BackgroundCopy* copy, int fd) {
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  Repairer repairer(out, changed, copy);
  Repaired result;
  const auto otherProtocol = [&] {
    repairer.CopyError();  // what was written before stays, as on standard output it must
    result.status = Repaired::Status::kOtherProtocol;
    result.protocol = *repairer.Mender().OtherProtocol();
    result.block = repairer.Mender().OtherProtocolBlock();
    return result;
  };

  // The second thread: only where the blocks that play as they are are
  // copied, so that it need not keep their bytes.
  std::unique_ptr<LaterRepair> later;
  std::thread worker;
  const auto dropLater = [&] {
    later->cancel.store(true, std::memory_order_relaxed);
    worker.join();
    later.reset();
  };
  const int64_t splitAt = repairSplit.load(std::memory_order_relaxed);
  struct stat st {};
  if (copy != nullptr && fd >= 0 && splitAt != kRepairOneThread && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (splitAt >= 0 || st.st_size >= kSplitFileBytes)) {
    // A descriptor of its own, with its own offset, on the same file.
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (own >= 0) {
      later = std::make_unique<LaterRepair>();
      later->start.store(splitAt, std::memory_order_relaxed);
      worker = std::thread(&LaterRepair::Run, later.get(), own, reader.Position(), int64_t{st.st_size}, splitAt);
    }
  }

  demo::BlockRecord block;
  int32_t index = 0;
  for (;;) {
    if (later) {
      const int64_t at = later->start.load(std::memory_order_acquire);
      const int64_t here = reader.Position();
      if (at == kRepairOneThread || (at >= 0 && here > at)) {
        dropLater();
      } else if (at >= 0 && here == at) {
        worker.join();
        if (later->whole && repairer.Mender().Protocol() == later->guess.protocol &&
            repairer.Mender().Level() == later->guess.level) {
          joinedRepairs.fetch_add(1, std::memory_order_relaxed);
          break;
        }
        later.reset();
      }
    }
    const demo::ReadStatus status = reader.Next(&block);
    if (status == demo::ReadStatus::kBlock) {
      index = block.index + 1;
      repairer.OnBlock(block);
      if (repairer.Mender().OtherProtocol()) {
        if (later) dropLater();
        return otherProtocol();
      }
      if (progress) progress(reader.Position());
      continue;
    }
    if (later) dropLater();
    if (status == demo::ReadStatus::kReadError) {
      repairer.CopyError();
      result.status = Repaired::Status::kReadError;
      return result;
    }
    if (status == demo::ReadStatus::kTruncated) repairer.OnTruncated(reader.TailOffset(), reader.TailBytes());
    break;
  }
  if (later) {
    // The second thread's notes: blocks that play as they are go to the copy;
    // the others are read back and mended here, in the state it met them in.
    int64_t offset = reader.Position();
    size_t nextState = 0;
    std::vector<uint8_t> bytes;
    for (const int32_t noted : later->blocks) {
      demo::BlockRecord record;
      record.index = index++;
      record.offset = offset;
      record.length = noted >= 0 ? noted : ~noted;
      offset = record.End();
      if (noted >= 0) {
        repairer.OnPlaying(record);
      } else {
        if (!ReadBackBlock(fd, record.offset, record.length, &bytes)) {
          repairer.CopyError();
          result.status = Repaired::Status::kReadError;
          return result;
        }
        record.head = {bytes.data(), static_cast<size_t>(demo::kBlockHeader)};
        record.messages = {bytes.data() + demo::kBlockHeader, bytes.size() - demo::kBlockHeader};
        record.held = record.length <= demo::kMaxHeldBlock;
        const LaterRepair::State& state = later->states[nextState++];
        repairer.Mender().SetProtocol(state.protocol);
        repairer.Mender().SetLevel(state.level);
        repairer.OnBlock(record);
        if (repairer.Mender().OtherProtocol()) return otherProtocol();
      }
      if (progress) progress(offset);
    }
    if (later->truncated) repairer.OnTruncated(later->tailOffset, later->tailBytes);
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
