// A progress bar on standard error, drawn only on a terminal and only once
// the work has taken a while, so pipes, logs and quick runs never see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "command/console.h"

namespace kel::command {

class Progress {
 public:
  // `total` is the amount of work (bytes, blocks) that Update counts toward.
  Progress(const Console& console, std::string label, int64_t total);
  ~Progress() { Finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Cheap enough to call per block: the clock is read only every 1/256th of
  // the total.
  void Update(int64_t done) {
    if (done >= next_) Tick(done);
  }
  // Clears the bar if it was drawn.
  void Finish();

 private:
  void Tick(int64_t done);
  const Console& console_;
  std::string label_;
  int64_t total_;
  int64_t step_;
  int64_t next_;
  bool active_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace kel::command
