// libFuzzer entry: the text form both ways.
#include "check_textform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::CheckTextform(data, size));
  return 0;
}
