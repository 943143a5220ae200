// A fresh directory that is the current directory while it lives, for tests
// that write files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kel::test {

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/kel-test-XXXXXX";
    path_ = mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path old_;
};

}  // namespace kel::test
