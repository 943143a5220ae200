// libFuzzer entry: range lists and the -c run.
#include "check_ranges.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::FuzzWorkDir::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::FuzzWorkDir::Run(kel::fuzz::CheckRanges, data, size));
  return 0;
}
