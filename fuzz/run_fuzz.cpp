// libFuzzer entry: whole runs of every switch on a damaged demo.
#include "check_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::FuzzWorkDir::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::FuzzWorkDir::Run(kel::fuzz::CheckRun, data, size));
  return 0;
}
