// libFuzzer entry: the message layer over one block.
#include "check_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::CheckMessage(data, size));
  return 0;
}
