// libFuzzer entry: --repair's output on arbitrary damaged demos, and --protocol's
// round trips on the same demos.
#include "check_convert.h"
#include "check_repair.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::FuzzWorkDir::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::FuzzWorkDir::Run(kel::fuzz::CheckRepair, data, size));
  kel::fuzz::Enforce(kel::fuzz::CheckConvert(data, size));
  return 0;
}
