// A demo's playing clock: seconds since the first server time of the demo,
// going on across level changes (each level's server time starts afresh).
#pragma once

#include <cmath>
#include <cstdint>

namespace kel::demo {

class PlayClock {
 public:
  // A level starts (a SERVERINFO): its first TIME continues the clock from
  // where the previous level's last TIME left it.
  void StartLevel() {
    pending_ = started_;
    signingOn_ = true;
  }

  // The level's sign-on is complete (SIGNONNUM 3). A TIME in the sign-on may
  // lie far before the frames that follow it (a cut keeps the sign-on of the
  // level's start), so the first TIME after it continues the clock from
  // here: a level is measured from its first frame.
  void SignonDone() {
    if (!signingOn_) return;
    signingOn_ = false;
    pending_ = started_;
  }

  // A TIME message with this server time; returns the playing time it stands for.
  double OnTime(float serverTime) {
    const double t = std::isfinite(serverTime) ? double{serverTime} : levelFirst_;
    if (!started_ || pending_) {
      levelBase_ = now_;
      levelFirst_ = t;
      started_ = true;
      pending_ = false;
    }
    now_ = levelBase_ + (t - levelFirst_);
    return now_;
  }

  // The playing time of the latest TIME, 0 before any.
  double Now() const { return now_; }
  // True once a TIME has been seen.
  bool Started() const { return started_; }

 private:
  double now_ = 0;
  double levelBase_ = 0;
  double levelFirst_ = 0;
  bool started_ = false;
  bool pending_ = false;
  bool signingOn_ = false;
};

}  // namespace kel::demo
