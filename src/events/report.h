// The report page of one demo: its --info facts per level, a timeline of its
// events, the recording player's path per level and the players, as one HTML
// file that needs nothing else (no network, no other file, no script).
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "events/event_walk.h"

namespace kel::events {

// A map's region file as read for its path picture.
struct MapRegions {
  std::string file;  // as the picture's legend names it
  std::vector<camera::CameraRegion> region;
  std::vector<std::string> labels;
};

// What the page keeps of a demo's events, however many there are: each
// counted by kind and by stretch of the timeline, the first of each lane
// of the timeline as a mark, and the first rows of the table whole.
class EventDigest {
 public:
  static constexpr size_t kMostRows = 1000;     // rows of the table of events
  static constexpr size_t kMarksPerLane = 250;  // a lane with more shows counts per stretch
  static constexpr size_t kStretches = 200;     // of the timeline, for the counts
  static constexpr size_t kMostText = 300;      // bytes of an event's text on the page

  EventDigest();
  void Add(const Event& e);

  struct Mark {
    double time;
    size_t row;  // 1 for the first event
    EventType type;
    std::string title;  // HTML
  };
  struct LevelStart {
    double time;
    std::string map;
  };
  size_t Total() const { return total_; }
  double LastTime() const { return lastTime_; }
  const std::vector<LevelStart>& Levels() const { return levels_; }
  size_t Lanes() const { return laneTotal_.size(); }  // of the timeline, top to bottom
  size_t LaneTotal(size_t lane) const { return laneTotal_[lane]; }
  const std::vector<Mark>& Marks(size_t lane) const { return marks_[lane]; }
  // Each stretch of the timeline is `StretchWidth()` seconds from 0.
  double StretchWidth() const { return width_; }
  const std::vector<size_t>& Stretches(size_t lane) const { return stretches_[lane]; }
  const std::vector<std::string>& Rows() const { return rows_; }
  // The events past the rows shown, by type (EventTypeName, count).
  const std::map<std::string, size_t>& More() const { return more_; }

 private:
  size_t total_ = 0;
  double lastTime_ = 0;
  std::vector<LevelStart> levels_;
  std::vector<size_t> laneTotal_;
  std::vector<std::vector<Mark>> marks_;
  double width_ = 0.125;  // seconds, doubled as the clock goes on
  std::vector<std::vector<size_t>> stretches_;
  std::vector<std::string> rows_;
  std::map<std::string, size_t> more_;
};

struct ReportInput {
  std::string demoName;  // the file name shown
  const DemoFacts* demo = nullptr;
  const EventDigest* events = nullptr;
  std::map<std::string, MapRegions> regions;  // by map name: the maps that have a region file
};

void WriteReport(const ReportInput& input, std::ostream& out);

// The points of a path that a picture of `width` pixels can tell apart: a
// point closer than two pixels to the last one kept is dropped, except the
// first at or after each mark interval of the clock (ten seconds, or more on
// a long clock: where the picture puts its time marks, as many as it draws)
// and the last; the spacing grows until at most `most` points are left (or
// only those are).
std::vector<picture::PathPoint> ThinPath(const std::vector<picture::PathPoint>& points, double width = 1080,
                                         size_t most = 4000);

}  // namespace kel::events
