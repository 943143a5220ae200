// libFuzzer entry: the parser over one block in every mode.
#include "check_parser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::FuzzWorkDir::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::FuzzWorkDir::Run(kel::fuzz::CheckParser, data, size));
  return 0;
}
