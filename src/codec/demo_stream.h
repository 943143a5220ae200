// Byte streams over demo files and memory: one buffered window, an inline
// single-byte fast path, and an optional read limit that bounds a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace kel::codec {

// All bytes move through a DemoStream. The buffer is a window of the
// underlying data starting at offset base_; pos_ may run past len_ only when
// reads past the limit advance the position without data.
class DemoStream {
 public:
  static constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

  virtual ~DemoStream() = default;
  DemoStream(const DemoStream&) = delete;
  DemoStream& operator=(const DemoStream&) = delete;

  // One byte, or -1 at the end of the data or at or past the limit. Past the
  // limit the position still moves on, as if a byte had been read.
  int Get() {
    if (pos_ < rend_) return buf_[pos_++];
    return GetSlow();
  }
  // Writes one byte at the position. A write at or past the limit is dropped
  // (the position still moves on), so a bounded edit can never leave its block.
  void Put(uint8_t byte) {
    if (pos_ < wend_ && pos_ <= len_) {
      buf_[pos_] = byte;
      if (pos_ < dirtyLo_) dirtyLo_ = pos_;
      ++pos_;
      if (pos_ > dirtyHi_) dirtyHi_ = pos_;
      if (pos_ > len_) len_ = pos_;
      return;
    }
    PutSlow(byte);
  }

  // The next n bytes when they are all in the window and before the limit,
  // for parsing a field group in one go; nullptr otherwise. Skip(n) then
  // moves past what was used.
  const uint8_t* Peek(size_t n) const { return pos_ < rend_ && n <= rend_ - pos_ ? buf_ + pos_ : nullptr; }
  void Skip(size_t n) { pos_ += n; }
  // How many bytes Peek can give from here: those in the window before the limit.
  size_t Readable() const { return pos_ < rend_ ? rend_ - pos_ : 0; }

  int64_t Tell() const { return base_ + static_cast<int64_t>(pos_); }
  // Moves the position; clears the end-of-file state, as fseek does.
  void Seek(int64_t offset) {
    // Inside the loaded window only the position moves: the read and write
    // ends depend on the window and the limit, not on the position.
    if (loaded_ && offset >= base_ && offset - base_ <= static_cast<int64_t>(len_)) {
      eof_ = false;
      pos_ = static_cast<size_t>(offset - base_);
      return;
    }
    SeekFar(offset);
  }
  void SeekRelative(int64_t delta) { Seek(Tell() + delta); }
  // True once a read has failed at the end of the data.
  bool Eof() const { return eof_; }
  // True once a write of the underlying file has failed.
  bool Failed() const { return failed_; }
  // True once a read of the underlying file has failed (not the end of it).
  bool ReadFailed() const { return readFailed_; }
  // Size of the underlying data, including what is buffered.
  int64_t Size();

  // Reads with the limit in force: bytes at or past it read as -1.
  void SetLimit(int64_t limit) {
    limit_ = limit;
    UpdateEnds();
  }
  void ClearLimit() { SetLimit(kNoLimit); }
  // Seek(offset) with `limit` in force afterwards, in one step.
  void SeekBounded(int64_t offset, int64_t limit) {
    limit_ = limit;
    Seek(offset);
    UpdateEnds();
  }
  int64_t Limit() const { return limit_; }

  // Bulk moves for block copying; both honour neither limit nor end markers
  // beyond what they return. Read returns the number of bytes read.
  size_t Read(uint8_t* dst, size_t n);
  void Write(const uint8_t* src, size_t n);

  // The bytes from `offset` on, read in place: moves the window to `offset`
  // (after pending writes) unless at least `need` bytes from there are in it
  // already, sets *length to the number of bytes that follow the returned
  // pointer (fewer than `need` only at the end of the data) and leaves the
  // position at `offset`. Ignores the limit, as Read does. The bytes stay
  // valid until the next call that moves the window or writes.
  const uint8_t* View(int64_t offset, size_t need, size_t* length);

  // Writes buffered bytes to the file. Returns false when a write failed.
  bool Flush();

  // The descriptor of the file under the stream; -1 for memory.
  virtual int Descriptor() const { return -1; }
  // Moves the position to `offset` and forgets the window (after pending
  // writes), so the next access reads the file again: for after the file was
  // written through its descriptor.
  void Reload(int64_t offset);

 protected:
  DemoStream() = default;
  // Loads the window at base_ (after pending bytes are written); returns the
  // number of bytes now valid in buf_.
  virtual size_t Fill() = 0;
  // Writes buf_[lo, hi) to base_ + lo. Returns false on failure.
  virtual bool Store(size_t lo, size_t hi) = 0;
  // For memory streams: make room for at least `need` bytes in the window.
  virtual bool Grow(size_t need) {
    (void)need;
    return false;
  }
  virtual int64_t UnderlyingSize() = 0;

  void UpdateEnds();
  // Forgets the limit, the end mark and failures (a stream opened again).
  void ResetState();
  void MarkFailed() { failed_ = true; }
  void MarkReadFailed() { readFailed_ = true; }

  bool windowed_ = false;  // file streams move their window; memory holds all
  bool loaded_ = true;     // false after a seek outside the window

  uint8_t* buf_ = nullptr;
  size_t cap_ = 0;    // size of the window's storage
  size_t len_ = 0;    // bytes of the window that hold data
  size_t pos_ = 0;    // position inside the window
  int64_t base_ = 0;  // offset of buf_[0] in the data
  size_t dirtyLo_ = std::numeric_limits<size_t>::max();
  size_t dirtyHi_ = 0;

 private:
  void SeekFar(int64_t offset);
  int GetSlow();
  void PutSlow(uint8_t byte);
  // Makes the window start at `offset`, loaded from the file.
  void Relocate(int64_t offset);
  // Loads the window where it stands (after a seek outside it).
  void LoadHere();
  // Makes buf_[pos_] writable: loads or grows the window as needed.
  bool PrepareWrite();
  void ZeroFillTo(size_t pos);

  size_t rend_ = 0;  // reads below this index need no checks
  size_t wend_ = 0;  // writes below this index need no checks
  int64_t limit_ = kNoLimit;
  bool eof_ = false;
  bool failed_ = false;
  bool readFailed_ = false;
};

// A stream over a std::vector that behaves like a file: writes past the end
// grow it, and the end is noticed only when a read fails.
class MemoryStream : public DemoStream {
 public:
  MemoryStream() { Attach(); }
  explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) { Attach(); }
  // The data written so far (a copy).
  std::vector<uint8_t> Bytes() const { return {data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(len_)}; }

 protected:
  size_t Fill() override { return len_; }
  bool Store(size_t lo, size_t hi) override {
    (void)lo;
    (void)hi;
    return true;
  }
  bool Grow(size_t need) override;
  int64_t UnderlyingSize() override { return static_cast<int64_t>(len_); }

 private:
  void Attach();
  std::vector<uint8_t> data_;
};

// How a FileStream opens its file.
enum class OpenMode {
  kRead,      // "rb": must exist, read only
  kUpdate,    // "rb+": must exist, read and write, no truncation
  kTruncate,  // "wb": created or emptied, write (and read back)
  kNewDemo,   // created when missing, content kept, starts at the end,
              // and later seeks move the write position
};

class FileStream : public DemoStream {
 public:
  static constexpr size_t kWindow = 1 << 18;

  FileStream() = default;
  ~FileStream() override { Close(); }
  // Opens the file; false when it cannot be opened.
  bool Open(const std::string& name, OpenMode mode);
  bool IsOpen() const { return file_ != nullptr; }
  // Flushes and closes. Returns false when any write to the file failed.
  bool Close();
  const std::string& Name() const { return name_; }
  int Descriptor() const override { return file_ != nullptr ? fileno(file_) : -1; }

 protected:
  size_t Fill() override;
  bool Store(size_t lo, size_t hi) override;
  int64_t UnderlyingSize() override;

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
  std::vector<uint8_t> storage_;
};

}  // namespace kel::codec
