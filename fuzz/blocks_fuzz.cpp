// libFuzzer entry: the block walk and the blockfile checks.
#include "check_blocks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::FuzzWorkDir::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::FuzzWorkDir::Run(kel::fuzz::CheckBlocks, data, size));
  return 0;
}
