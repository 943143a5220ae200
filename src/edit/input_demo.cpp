#include "edit/input_demo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kel::edit {

InputDemo::~InputDemo() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputDemo::Open(const command::Console& console, const std::string& path) {
  path_ = path;
  std::string error;
  if (!reader_->Open(path, &error)) {
    command::Fail(console, path, error);
    return false;
  }
  if (!reader_->IsDemo()) {
    command::Fail(console, path, "not a demo (no header line in its first 16 bytes)");
    return false;
  }
  header_ = std::string(reader_->HeaderLine());
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    command::Fail(console, path, command::ErrnoText(errno));
    return false;
  }
  return true;
}

bool InputDemo::CheckWalk(const command::Console& console) {
  const msg::WalkResult& result = reader_->Result();
  if (result.status == msg::WalkStatus::kReadError) {
    command::Fail(console, path_, "read error");
    return false;
  }
  if (result.status == msg::WalkStatus::kTruncatedTail)
    console.err << "kel: " << path_ << ": ends inside block " << result.block << " at offset " << result.offset
                << "; the rest is left out\n";
  return true;
}

}  // namespace kel::edit
