// A whole file mapped read-only, for a pass that reads a few bytes of every
// page: the kernel maps the cached pages instead of copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kel {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file `path`; false when it cannot (not a regular file,
  // empty, or the system refuses), and the caller reads it another way.
  bool Open(const std::string& path);
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kel
