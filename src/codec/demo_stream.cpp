// Buffered window over a file or a vector; see demo_stream.h.
#include "codec/demo_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kel::codec {

// rend_ bounds reads at the loaded bytes and wend_ bounds writes at capacity, both cut at the
// block limit. With base_ 1000, limit_ 1300, cap_ 4096 and len_ 4096, lim is 300, so both ends are
// 300. With the limit at or before base_, or nothing loaded, both are 0.
void DemoStream::UpdateEnds() {
  if (!loaded_) {
    rend_ = wend_ = 0;
    return;
  }
  size_t lim = 0;
  // The distance is compared as uint64_t before narrowing, so a limit far past the window gives
  // cap_ rather than a truncated size_t.
  if (limit_ > base_) lim = static_cast<uint64_t>(limit_ - base_) >= cap_ ? cap_ : static_cast<size_t>(limit_ - base_);
  rend_ = std::min(len_, lim);
  wend_ = std::min(cap_, lim);
}

bool DemoStream::Flush() {
  // Only the dirty span [dirtyLo_, dirtyHi_) is stored. A failure stays in failed_ until
  // ResetState. The span is cleared either way, so failed bytes are not retried.
  if (dirtyHi_ > dirtyLo_) {
    if (!Store(dirtyLo_, dirtyHi_)) failed_ = true;
  }
  dirtyLo_ = std::numeric_limits<size_t>::max();
  dirtyHi_ = 0;
  return !failed_;
}

void DemoStream::ResetState() {
  limit_ = kNoLimit;
  eof_ = false;
  failed_ = false;
  readFailed_ = false;
  dirtyLo_ = std::numeric_limits<size_t>::max();
  dirtyHi_ = 0;
}

// Dirty bytes are stored before Fill overwrites the buffer. LoadHere refills at the current base_,
// while Relocate first moves base_ to the offset with pos_ 0.
void DemoStream::LoadHere() {
  Flush();
  len_ = Fill();
  loaded_ = true;
  UpdateEnds();
}

void DemoStream::Relocate(int64_t offset) {
  Flush();
  base_ = offset;
  pos_ = 0;
  len_ = Fill();
  loaded_ = true;
  UpdateEnds();
}

int DemoStream::GetSlow() {
  // Past the limit, -1 is returned without setting eof_, and the position still advances.
  if (Tell() >= limit_) {
    ++pos_;  // past the limit the position moves on without data
    return -1;
  }
  if (!loaded_) LoadHere();
  // A file window that is used up slides to start at the current position. A memory stream has
  // nothing to refill, so running past len_ is the end.
  if (pos_ >= len_ && windowed_) Relocate(Tell());
  if (pos_ < len_) {
    UpdateEnds();
    return buf_[pos_++];
  }
  eof_ = true;
  return -1;
}

// The gap between len_ and pos is zeroed and marked dirty, so Flush writes the zeros as well. With
// len_ 10 and pos 16, bytes 10 to 15 become zero and the dirty span covers [10, 16).
void DemoStream::ZeroFillTo(size_t pos) {
  if (pos <= len_) return;
  std::memset(buf_ + len_, 0, pos - len_);
  dirtyLo_ = std::min(dirtyLo_, len_);
  dirtyHi_ = std::max(dirtyHi_, pos);
  len_ = pos;
}

// A file window slides when full. A memory stream grows to at least pos_ + 1, and a failed Grow
// marks the stream failed.
bool DemoStream::PrepareWrite() {
  if (windowed_) {
    if (!loaded_) LoadHere();
    if (pos_ >= cap_) Relocate(Tell());
  } else if (pos_ >= cap_ && !Grow(pos_ + 1)) {
    failed_ = true;
    return false;
  }
  ZeroFillTo(pos_);  // like a file, a write past the end leaves zeros between
  return true;
}

void DemoStream::PutSlow(uint8_t byte) {
  if (Tell() >= limit_) {
    ++pos_;  // an edit never leaves its block
    return;
  }
  if (!PrepareWrite()) return;
  buf_[pos_] = byte;
  dirtyLo_ = std::min(dirtyLo_, pos_);
  ++pos_;
  // dirtyHi_ is taken after the increment, so it stays an exclusive end.
  dirtyHi_ = std::max(dirtyHi_, pos_);
  len_ = std::max(len_, pos_);
  UpdateEnds();
}

// A target inside the loaded bytes, or exactly at len_, only moves pos_. Anything else repositions
// the window, which is loaded lazily. With a 4096-byte window, a seek to 10000 gives base_ 8976
// and pos_ 1024, while a seek to 500 gives base_ 0 and pos_ 500.
void DemoStream::SeekFar(int64_t offset) {
  eof_ = false;
  if (offset < 0) offset = 0;
  if (!windowed_) {
    // In memory pos_ is the absolute offset and is not bounded here. A later write zero-fills up
    // to it.
    pos_ = static_cast<size_t>(offset);
  } else if (loaded_ && offset >= base_ && offset - base_ <= static_cast<int64_t>(len_)) {
    pos_ = static_cast<size_t>(offset - base_);
  } else {
    Flush();
    // Keep a quarter of the window before the new position, so that walking
    // back over recent blocks (descending ranges) does not reload per block.
    const int64_t back = std::min(offset, static_cast<int64_t>(cap_ / 4));
    base_ = offset - back;
    pos_ = static_cast<size_t>(back);
    len_ = 0;
    loaded_ = false;  // loaded on the next access
  }
  UpdateEnds();
}

int64_t DemoStream::Size() {
  // An empty window says nothing: after a failed read past the end it sits
  // at the position of that read, beyond the data.
  const int64_t buffered = loaded_ && len_ > 0 ? base_ + static_cast<int64_t>(len_) : 0;
  // Taking the larger value covers bytes written to the window but not yet flushed to the file.
  return std::max(buffered, UnderlyingSize());
}

// The window is reused only if it already holds `need` bytes from the offset, and otherwise it is
// relocated to start there. *length can be less than `need` at the end of the data. The pointer is
// valid only until the window moves, refills or grows.
const uint8_t* DemoStream::View(int64_t offset, size_t need, size_t* length) {
  eof_ = false;
  if (offset < 0) offset = 0;
  if (!windowed_) {
    pos_ = static_cast<size_t>(offset);
  } else if (loaded_ && offset >= base_ && offset - base_ <= static_cast<int64_t>(len_) &&
             len_ - static_cast<size_t>(offset - base_) >= need) {
    pos_ = static_cast<size_t>(offset - base_);
  } else {
    // A forward walk reads each byte once: the window starts right at offset.
    Relocate(offset);
  }
  UpdateEnds();
  *length = pos_ < len_ ? len_ - pos_ : 0;
  // min keeps the pointer inside the buffer when a memory stream's pos_ lies beyond len_, where
  // *length is 0.
  return buf_ + std::min(pos_, len_);
}

// Unlike SeekFar, this discards the loaded bytes even when the offset lies inside them, so the
// next access reads from the file again.
void DemoStream::Reload(int64_t offset) {
  Flush();
  eof_ = false;
  if (offset < 0) offset = 0;
  if (!windowed_) {
    pos_ = static_cast<size_t>(offset);
  } else {
    base_ = offset;
    pos_ = 0;
    len_ = 0;
    loaded_ = false;
  }
  UpdateEnds();
}

// The copy runs in chunks across window slides. It returns fewer than n bytes only when the data
// ends, and sets eof_ then.
size_t DemoStream::Read(uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (!loaded_) LoadHere();
    if (pos_ >= len_ && windowed_) Relocate(Tell());
    if (pos_ >= len_) {
      eof_ = true;
      break;
    }
    const size_t chunk = std::min(n - done, len_ - pos_);
    std::memcpy(dst + done, buf_ + pos_, chunk);
    pos_ += chunk;
    done += chunk;
  }
  UpdateEnds();
  return done;
}

void DemoStream::Write(const uint8_t* src, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (windowed_) {
      if (!loaded_) LoadHere();
      if (pos_ >= cap_) Relocate(Tell());
    } else if (pos_ + (n - done) > cap_ && !Grow(pos_ + (n - done))) {
      failed_ = true;
      return;
    }
    ZeroFillTo(pos_);
    const size_t chunk = std::min(n - done, cap_ - pos_);
    std::memcpy(buf_ + pos_, src + done, chunk);
    dirtyLo_ = std::min(dirtyLo_, pos_);
    pos_ += chunk;
    dirtyHi_ = std::max(dirtyHi_, pos_);
    len_ = std::max(len_, pos_);
    done += chunk;
  }
  UpdateEnds();
}

// ---- MemoryStream ----

void MemoryStream::Attach() {
  // len_ takes the real data size before padding to 64 bytes. cap_ includes the padding, but reads
  // stop at len_.
  len_ = data_.size();
  if (data_.size() < 64) data_.resize(64);
  buf_ = data_.data();
  cap_ = data_.size();
  UpdateEnds();
}

bool MemoryStream::Grow(size_t need) {
  // The buffer at least doubles, so growing one byte at a time stays amortized. Growth here always
  // reports success.
  data_.resize(std::max(need, data_.size() * 2));
  buf_ = data_.data();
  cap_ = data_.size();
  UpdateEnds();
  return true;
}

// ---- FileStream ----

bool FileStream::Open(const std::string& name, OpenMode mode) {
  // Closing first flushes the previous file's dirty bytes to that file, and ResetState then clears
  // its flags and limit.
  Close();
  ResetState();
  const char* how = "rb";
  switch (mode) {
    case OpenMode::kRead:
      how = "rb";
      break;
    case OpenMode::kUpdate:
      how = "rb+";
      break;
    case OpenMode::kTruncate:
      how = "wb+";
      break;
    // kNewDemo opens an existing file for update, or creates it when the open fails. Open then
    // seeks to the file's end, so new output goes after whatever the file already held.
    case OpenMode::kNewDemo:
      how = "rb+";
      break;
  }
  file_ = std::fopen(name.c_str(), how);
  if (file_ == nullptr && mode == OpenMode::kNewDemo) file_ = std::fopen(name.c_str(), "wb+");
  if (file_ == nullptr) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);  // the window is the buffer
  name_ = name;
  storage_.assign(kWindow, 0);
  buf_ = storage_.data();
  cap_ = storage_.size();
  windowed_ = true;
  base_ = 0;
  pos_ = 0;
  len_ = 0;
  loaded_ = false;
  UpdateEnds();
  if (mode == OpenMode::kNewDemo) Seek(UnderlyingSize());
  return true;
}

bool FileStream::Close() {
  // Closing a stream that was never opened only reports the current failure flag.
  if (file_ == nullptr) return !Failed();
  Flush();
  if (std::fclose(file_) != 0) MarkFailed();
  file_ = nullptr;
  loaded_ = false;
  UpdateEnds();
  return !Failed();
}

// Positioned reads and writes: no seek call per window, and no error
// indicator shared between reading and writing.
size_t FileStream::Fill() {
  // Short reads continue from where they stopped, and EINTR retries. Any other error sets the
  // read-failure flag and returns the bytes read so far.
  if (file_ == nullptr) return 0;
  const int fd = fileno(file_);
  size_t got = 0;
  while (got < cap_) {
    const ssize_t n = pread(fd, buf_ + got, cap_ - got, static_cast<off_t>(base_) + static_cast<off_t>(got));
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;  // the end of the file
    } else if (errno != EINTR) {
      MarkReadFailed();
      break;
    }
  }
  return got;
}

// A zero-byte write or an error other than EINTR returns false, which Flush turns into failed_.
bool FileStream::Store(size_t lo, size_t hi) {
  if (file_ == nullptr) return false;
  const int fd = fileno(file_);
  while (lo < hi) {
    const ssize_t n = pwrite(fd, buf_ + lo, hi - lo, static_cast<off_t>(base_) + static_cast<off_t>(lo));
    if (n > 0) {
      lo += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

int64_t FileStream::UnderlyingSize() {
  if (file_ == nullptr) return 0;
  struct stat st {};
  // A failed fstat reads as size 0, so Size falls back to the buffered end.
  if (fstat(fileno(file_), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace kel::codec
