/*
 * Draws a 30-column progress bar on the error stream when that stream is a terminal. It rewrites
 * one line with carriage returns, starting after 800 ms of work and redrawing at most every 100
 * ms. Finish blanks the line and tells the interruption handler that the line is closed.
 */
#include "command/progress.h"

#include <algorithm>

#include "command/interrupt.h"

namespace kel::command {

namespace {
constexpr auto kQuiet = std::chrono::milliseconds(800);  // shorter work shows no bar
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kWidth = 30;
}  // namespace

Progress::Progress(const Console& console, std::string label, int64_t total)
    : console_(console),
      label_(std::move(label)),
      total_(std::max<int64_t>(total, 1)),
      step_(std::max<int64_t>(total_ / 256, 1)),
      next_(step_),
      active_(console.errIsTerminal),
      start_(std::chrono::steady_clock::now()) {
  if (!active_) next_ = INT64_MAX;
}

void Progress::Tick(int64_t done) {
  next_ = done + step_;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuiet || (drawn_ && now - lastDraw_ < kRedraw)) return;
  lastDraw_ = now;
  drawn_ = true;
  SetErrorLineOpen(true);
  const int64_t part = std::clamp<int64_t>(done, 0, total_);
  // With total 200 and done 50, the bar gets 50*30/200 = 7 marks and shows 25 percent.
  const int filled = static_cast<int>(part * kWidth / total_);
  const int percent = static_cast<int>(part * 100 / total_);
  console_.err << '\r' << label_ << " [" << std::string(static_cast<size_t>(filled), '#')
               << std::string(static_cast<size_t>(kWidth - filled), ' ') << "] " << percent << '%';
  console_.err.flush();
}

void Progress::Finish() {
  if (drawn_) {
    // The blank covers the label, the 30 columns and 8 more characters: " [", "] " and "100%".
    console_.err << '\r' << std::string(label_.size() + kWidth + 8, ' ') << '\r';
    console_.err.flush();
  }
  if (drawn_) SetErrorLineOpen(false);
  drawn_ = false;
  next_ = INT64_MAX;
}

}  // namespace kel::command
