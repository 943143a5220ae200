// libFuzzer entry: an entity's path, its proposed regions and its picture.
#include "check_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::fuzz::Enforce(kel::fuzz::CheckPicture(data, size));
  return 0;
}
