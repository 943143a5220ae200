/*
 * Builds a new demo by writing fresh blocks through a DemoWriter and by copying runs of an input's
 * bytes between descriptors. During a copy it stops at each suspect block, reads it back and has
 * the mender rewrite it, unless damage is kept. Open comes before any write. Ahead may start a
 * background copy of one run to its later place in a regular file, and CopyBytes then seeks over
 * what is already there. blocks_ and endsWithDisconnect_ follow what was written, so Close knows
 * whether to add a DISCONNECT. The first error stays in error_, stops further copying, and Finish
 * reports it and abandons the file.
 */
#include "edit/demo_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "demo/block_reader.h"
#include "demo/copy.h"

namespace kel::edit {

// The report callback reads input_ when it is called, so after SwitchInput it names the current
// input.
DemoOutput::DemoOutput(InputDemo& input, const command::Console& console, bool keepDamage)
    : input_(&input),
      console_(console),
      keepDamage_(keepDamage),
      mender_([this](const std::string& what) { console_.err << "kel: " << input_->Path() << ": " << what << '\n'; }) {}

namespace {

// Ahead hands its bytes to the copy in pieces of this size, so that the copy
// keeps pace with the walk.
constexpr int64_t kAheadPiece = int64_t{8} << 20;

}  // namespace

bool WrittenAside(const std::string& path) {
  if (command::IsStandardOutput(path)) return false;
  struct stat st {};
  // A path that does not exist yet counts as written aside, since it will be created as a regular
  // file; any other stat failure gives false.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

bool DemoOutput::Open(const std::string& path, bool force, std::string* error) {
  if (!file_.Open(path, force, error)) return false;
  writer_ = std::make_unique<msg::DemoWriter>(file_.Stream());
  struct stat st {};
  start_ = -1;
  // For a pipe or a device start_ stays -1, which turns Ahead off.
  if (::fstat(file_.Descriptor(), &st) == 0 && S_ISREG(st.st_mode)) start_ = ::lseek(file_.Descriptor(), 0, SEEK_CUR);
  return true;
}

void DemoOutput::Ahead(int64_t begin, int64_t at, int64_t upTo) {
  if (start_ < 0 || error_ != 0) return;
  if (!ahead_) {
    // Only one run is ever placed ahead: once the copy has started, a later first call finds
    // aheadUsed_ set and does nothing.
    if (aheadUsed_) return;
    ahead_ = std::make_unique<demo::BackgroundCopy>(input_->Descriptor(), file_.Descriptor());
    aheadBegin_ = aheadSent_ = begin;
    aheadAt_ = start_ + at;
    aheadUsed_ = true;
  }
  // Bytes are handed over only in pieces of at least kAheadPiece. For example, with aheadSent_ at
  // 0, an upTo of 5 MiB waits and an upTo of 9 MiB is placed at aheadAt_ + 0.
  if (aheadBegin_ < 0 || upTo - aheadSent_ < kAheadPiece) return;
  ahead_->Place(aheadSent_, upTo, aheadAt_ + (aheadSent_ - aheadBegin_));
  aheadSent_ = upTo;
}

void DemoOutput::Block(const std::array<uint32_t, 3>& angleBits, const std::vector<uint8_t>& messages) {
  const uint32_t angles[3] = {angleBits[0], angleBits[1], angleBits[2]};
  writer_->WriteBlock(angles, msg::ByteSpan{messages.data(), messages.size()});
  ++blocks_;
  endsWithDisconnect_ = false;  // a closing DISCONNECT is written by Disconnect
}

void DemoOutput::Disconnect(const std::array<uint32_t, 3>& angleBits) {
  std::vector<uint8_t> message;
  msg::EncodeMessage(msg::Disconnect{}, msg::kDefaultProtocol, message);
  Block(angleBits, message);
  endsWithDisconnect_ = true;
}

void DemoOutput::Close(const std::array<uint32_t, 3>& angleBits) {
  if (!endsWithDisconnect_) Disconnect(angleBits);
}

void DemoOutput::CopyBytes(int64_t from, int64_t to) {
  if (from >= to || error_ != 0) return;
  if (!file_.Flush()) return;  // Commit reports it
  if (ahead_ && from == aheadBegin_) {
    // What Ahead placed is stepped over, when the output has come to its place.
    ahead_->Wait();
    const int64_t at = ::lseek(file_.Descriptor(), 0, SEEK_CUR);
    const int64_t skip = std::min(to - from, ahead_->Placed());
    // The placed bytes are skipped only when the output has reached exactly aheadAt_. Otherwise
    // the ordinary copy writes over them. Setting aheadBegin_ to -1 keeps this step from running
    // twice.
    if (at == aheadAt_ && skip > 0) {
      if (::lseek(file_.Descriptor(), static_cast<off_t>(at + skip), SEEK_SET) < 0) {
        error_ = errno;
        return;
      }
      from += skip;
    }
    aheadBegin_ = -1;
  }
  error_ = demo::CopyFileBytes(input_->Descriptor(), from, to, file_.Descriptor());
}

void DemoOutput::Copy(const BlockRun& run, bool closing) {
  if (run.Empty()) return;
  int64_t at = run.begin, next = run.first;
  for (const Suspect& s : run.suspects) {
    if (keepDamage_) {
      endsWithDisconnect_ = s.closingDisconnect;
      continue;  // copied with the blocks around it
    }
    CopyBytes(at, s.offset);
    blocks_ += s.index - next;
    // Plain blocks copied between suspects clear the flag. Only a suspect's mending can set it
    // again.
    if (s.index > next) endsWithDisconnect_ = false;
    MendBlock(s, closing && s.index == run.last);
    next = s.index + 1;
    at = s.offset + demo::kBlockHeader + s.length;
  }
  CopyBytes(at, run.end);
  blocks_ += run.last + 1 - next;
  if (run.last + 1 > next && (run.suspects.empty() || run.suspects.back().index != run.last))
    endsWithDisconnect_ = false;
}

void DemoOutput::MendBlock(const Suspect& s, bool closing) {
  if (error_ != 0) return;
  // A block longer than kMaxHeldBlock is read back by its header alone and is handed to the mender
  // as not held.
  const bool held = s.length <= demo::kMaxHeldBlock;
  std::vector<uint8_t> bytes;
  if (!input_->ReadBack(console_, s.offset, demo::kBlockHeader + (held ? s.length : 0), &bytes)) {
    error_ = EIO;
    return;
  }
  demo::BlockRecord record;
  record.index = s.index;
  record.offset = s.offset;
  record.length = s.length;
  record.head = {bytes.data(), static_cast<size_t>(demo::kBlockHeader)};
  record.messages = {bytes.data() + demo::kBlockHeader, bytes.size() - demo::kBlockHeader};
  record.held = held;
  mender_.SetProtocol(s.protocol);  // the mender sees only the suspect blocks
  mender_.SetLevel(s.level);
  const verdict::MendedBlock mended = mender_.Mend(record, closing);
  if (mended.unchanged) {
    writer_->WriteRaw({bytes.data(), bytes.size()});
    ++blocks_;
    endsWithDisconnect_ = mended.endsWithDisconnect;
    return;
  }
  for (const std::vector<uint8_t>& piece : mended.pieces) {
    writer_->WriteBlock(mended.angleBits, {piece.data(), piece.size()});
    ++blocks_;
  }
  // A dropped block leaves the flag as the block before it left it.
  if (!mended.Dropped()) endsWithDisconnect_ = mended.endsWithDisconnect;
}

bool DemoOutput::Commit(std::string* error) { return Finish(error) && Place(error); }

bool DemoOutput::Finish(std::string* error) {
  if (ahead_) {
    // What was placed beyond the end written is cut off.
    ahead_.reset();
    if (file_.Flush() && error_ == 0) {
      const off_t end = ::lseek(file_.Descriptor(), 0, SEEK_CUR);
      // Truncating at the write position cuts off bytes the background copy placed beyond the end
      // actually written.
      if (end < 0 || ::ftruncate(file_.Descriptor(), end) != 0) error_ = errno;
    }
  }
  writer_.reset();
  if (error_ != 0) {
    *error = "write error: " + command::ErrnoText(error_);
    file_.Abandon();
    return false;
  }
  return file_.Finish(error);
}

}  // namespace kel::edit
