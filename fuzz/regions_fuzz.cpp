// libFuzzer entry: region files and map-name lookups.
#include "check_regions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::FuzzWorkDir::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::FuzzWorkDir::Run(kel::fuzz::CheckRegions, data, size));
  return 0;
}
