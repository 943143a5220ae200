#include "edit/demo_output.h"

#include "command/console.h"
#include "edit/byte_copy.h"

namespace kel::edit {

bool DemoOutput::Open(const std::string& path, std::string* error) {
  if (!file_.Open(path, error)) return false;
  writer_ = std::make_unique<msg::DemoWriter>(file_.Stream());
  return true;
}

void DemoOutput::Block(const std::array<uint32_t, 3>& angleBits, const std::vector<uint8_t>& messages) {
  const uint32_t angles[3] = {angleBits[0], angleBits[1], angleBits[2]};
  writer_->WriteBlock(angles, msg::ByteSpan{messages.data(), messages.size()});
  ++blocks_;
}

void DemoOutput::Disconnect(const std::array<uint32_t, 3>& angleBits) {
  std::vector<uint8_t> message;
  msg::EncodeMessage(msg::Disconnect{}, msg::kDefaultProtocol, message);
  Block(angleBits, message);
}

void DemoOutput::Copy(int inFd, const BlockRun& run) {
  if (run.Empty() || error_ != 0) return;
  if (!file_.Flush()) return;  // Commit reports it
  error_ = CopyRange(inFd, run.begin, run.end, file_.Descriptor());
  blocks_ += run.Count();
}

bool DemoOutput::Commit(std::string* error) { return Finish(error) && Place(error); }

bool DemoOutput::Finish(std::string* error) {
  writer_.reset();
  if (error_ != 0) {
    *error = "write error: " + command::ErrnoText(error_);
    file_.Abandon();
    return false;
  }
  return file_.Finish(error);
}

}  // namespace kel::edit
