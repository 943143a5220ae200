/*
 * Tests how an entity's path is cut into camera regions. DefaultStretchCount picks how many
 * stretches a path gets, ProposeRegions builds that many boxes with one label each, and
 * RegionFileText writes them in a form that camera::ParseRegions reads back unchanged. Most tests
 * use the synthetic walk from Walk, and one uses a path that moves neither in space nor in time.
 */
#include "picture/region_proposal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "picture/svg_picture.h"

namespace kel::picture {
namespace {

// A walk around a square room and up a ramp, one position per 0.1 s.
std::vector<PathPoint> Walk(double seconds) {
  std::vector<PathPoint> points;
  // The loop runs to n inclusive, so there are n + 1 points: Walk(0) is a single point at time 0
  // and Walk(60) gives 601.
  const int n = static_cast<int>(seconds * 10);
  for (int i = 0; i <= n; ++i) {
    const double t = i / 10.0;
    // along moves 80 units a second and wraps every 2048 units. The walk runs along x up to 1024,
    // then holds x at 1024 and climbs in y, while z rises one unit a second from 24. For example,
    // t 15 gives along 1200 and the point (1024, 176, 39).
    const float along = static_cast<float>(std::fmod(t * 80, 2048));
    points.push_back(
        {t, i, camera::Vec3{along < 1024 ? along : 1024, along < 1024 ? 0 : along - 1024, static_cast<float>(24 + t)}});
  }
  return points;
}

struct CountCase {
  double seconds;
  int stretches;
};
// The cases straddle 15 seconds (14.9 and 15.1) and reach the cap of 20 twice (299 s and 3600 s).
constexpr CountCase kDefaultCounts[] = {{0, 1}, {14.9, 1}, {15.1, 2}, {61, 5}, {299, 20}, {3600, 20}};

TEST(RegionProposalTest, DefaultCountIsOneStretchPerFifteenSecondsUpToTwenty) {
  for (const CountCase& c : kDefaultCounts) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(DefaultStretchCount(Walk(c.seconds)), c.stretches);
  }
}

TEST(RegionProposalTest, BoxesCoverEveryPositionAndCamerasLookFromAbove) {
  for (const int count : {1, 3, 7, 20}) {
    SCOPED_TRACE(count);
    const std::vector<PathPoint> points = Walk(60);
    const ProposedRegions proposed = ProposeRegions(points, count);
    ASSERT_EQ(proposed.region.size(), static_cast<size_t>(count));
    ASSERT_EQ(proposed.labels.size(), proposed.region.size());
    // No position of the walk may fall outside every proposed box.
    for (const PathPoint& p : points) EXPECT_TRUE(Covered(p.origin, proposed.region)) << p.time;
    for (const camera::CameraRegion& r : proposed.region) {
      EXPECT_LT(r.xmin, r.xmax);
      // The camera must sit above the box's floor and no higher than its top.
      EXPECT_LE(r.camz, r.zmax);
      EXPECT_GT(r.camz, r.zmin);
      EXPECT_TRUE(r.camx > r.xmin && r.camx < r.xmax && r.camy > r.ymin && r.camy < r.ymax)
          << "the camera stays over the stretch's own ground";
    }
  }
}

TEST(RegionProposalTest, AStandingEntityAndAClockThatNeverMovesStillGetBoxes) {
  // Fifty identical points share one time and one place, so there is no spread to cut along.
  std::vector<PathPoint> points(50, PathPoint{0, 0, {100, 200, 30}});
  const ProposedRegions proposed = ProposeRegions(points, 4);
  ASSERT_EQ(proposed.region.size(), 4u);  // cut by number of positions instead
  for (const PathPoint& p : points) EXPECT_TRUE(Covered(p.origin, proposed.region));
}

TEST(RegionProposalTest, TheFileReadsBackWithoutAWarning) {
  const ProposedRegions proposed = ProposeRegions(Walk(40), 3);
  const std::string text = RegionFileText("e1m3", proposed);
  // The first line holds the title and then the number of regions.
  EXPECT_EQ(text.substr(0, 7), "e1m3 3\n");
  std::vector<camera::CameraRegion> read;
  std::vector<std::string> labels;
  std::ostringstream warnings;
  EXPECT_TRUE(camera::ParseRegions(text, "e1m3.cam", read, warnings, &labels));
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(read, proposed.region);
  EXPECT_EQ(labels, proposed.labels);
  // A label is the 1-based stretch number, an underscore and the m:ss span of that stretch. For a
  // 40 s walk in 3 stretches, the first runs to 0:13.
  EXPECT_EQ(labels[0], "1_0:00-0:13");
}

TEST(RegionProposalTest, TitleAndLabelsStayOneWord) {
  ProposedRegions proposed;
  // A region has nine numbers, and the file writes them in this order after its label.
  proposed.region = {{1, 0, 1, 0, 1, 0, 0, 0, 0}};
  proposed.labels = {"two words"};
  EXPECT_EQ(RegionFileText("my map", proposed), "my_map 1\ntwo_words 1 0 1 0 1 0 0 0 0\n");
  // An empty title is written as "regions".
  EXPECT_EQ(RegionFileText("", proposed).substr(0, 8), "regions ");
}

}  // namespace
}  // namespace kel::picture
