/*
 * Holds one input demo for the editing commands. It has a DemoReader for the forward walk and a
 * separate read-only descriptor. The descriptor is used to read passed blocks back and to copy
 * from, and it outlives the reader. Open must succeed before the rest is used. Each failure writes
 * an error line naming the input and returns false.
 */
#include "edit/input_demo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "demo/block_head.h"

namespace kel::edit {

InputDemo::~InputDemo() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputDemo::Open(const command::Console& console, const std::string& path, const std::string& name) {
  path_ = name;
  std::string error;
  if (!reader_->Open(path, &error)) {
    command::Fail(console, name, error);
    return false;
  }
  if (!reader_->IsDemo()) {
    command::Fail(console, name, "not a demo: no line feed in its first 16 bytes");
    return false;
  }
  header_ = std::string(reader_->HeaderLine());
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    command::Fail(console, name, command::ErrnoText(errno));
    return false;
  }
  return true;
}

bool InputDemo::ReadBack(const command::Console& console, int64_t offset, int64_t length, std::vector<uint8_t>* bytes) {
  bytes->resize(static_cast<size_t>(length));
  size_t done = 0;
  while (done < bytes->size()) {
    // pread is retried on EINTR and called again after short reads. A return of zero means the
    // file has become shorter since the walk.
    const ssize_t got = ::pread(fd_, bytes->data() + done, bytes->size() - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      command::Fail(console, path_,
                    got < 0 ? command::ErrnoText(errno) : "read error (the file is shorter than it was)");
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool InputDemo::AnglesAt(const command::Console& console, int64_t offset, std::array<uint32_t, 3>* angles) {
  std::vector<uint8_t> head;
  if (!ReadBack(console, offset, demo::kBlockHeader, &head)) return false;
  for (int k = 0; k < 3; ++k) (*angles)[static_cast<size_t>(k)] = demo::LoadBlockAngle(head.data(), k);
  return true;
}

bool InputDemo::CheckWalk(const command::Console& console) {
  // A result given through TakeResult is used in place of the reader's own.
  const msg::WalkResult& result = result_ ? *result_ : reader_->Result();
  if (result.status == msg::WalkStatus::kReadError) {
    command::Fail(console, path_, "read error");
    return false;
  }
  // A truncated tail only warns and still returns true, so the commands go on without it.
  if (result.status == msg::WalkStatus::kTruncatedTail)
    console.err << "kel: " << path_ << ": ends inside block " << result.block << " at offset " << result.offset
                << "; the rest is left out\n";
  return true;
}

}  // namespace kel::edit
