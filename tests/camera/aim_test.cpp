/*
 * Checks the camera helpers bit for bit: CameraPoint gives the camera point of the first region
 * holding the tracked point, or that point itself; AimAt turns a camera and a target into pitch,
 * yaw and roll in degrees; AnglesOfOther derives view angles from an entity's angles under a bit
 * mask. Every result goes through ExpectSameBits, so signed zeros and float rounding must match
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "camera/camera.h"

namespace kel::camera {
namespace {

// Compares float bits, so that 0 and -0 differ.
void ExpectSameBits(const Vec3& got, const Vec3& want) {
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    uint32_t g = 0, w = 0;
    // memcpy reads the bits without breaking aliasing rules; equal bits also let two identical
    // NaNs match, which a float == would reject.
    std::memcpy(&g, &got[k], 4);
    std::memcpy(&w, &want[k], 4);
    EXPECT_EQ(g, w) << got[k] << " vs " << want[k];
  }
}

TEST(CameraPointTest, FirstRegionHoldingThePointWins) {
  // As the rows below show, the first six numbers bound x, y and z, each maximum before its
  // minimum, and the last three are the camera point; this region holds x 0..100, y 0..50 and z 0,
  // bounds included, so 100.125 or -0.125 falls outside.
  const CameraRegion corner{100, 0, 50, 0, 0, 0, 7, 8, 9};
  const CameraRegion wide{1000, -1000, 1000, -1000, 1000, -1000, 1, 2, 3};
  const CameraRegion narrow{200, 150, 200, 150, 10, -10, -4, -5, -6};
  struct Case {
    const char* what;
    Vec3 tracked;
    std::vector<CameraRegion> regions;
    Vec3 camera;
  };
  const Case cases[] = {
      {"corner point is inside", {100, 50, 0}, {corner}, {7, 8, 9}},
      {"lower corner is inside", {0, 0, 0}, {corner}, {7, 8, 9}},
      {"overlapping: earlier in the file", {50, 25, 0}, {corner, wide}, {7, 8, 9}},
      {"overlapping, other order", {50, 25, 0}, {wide, corner}, {1, 2, 3}},
      {"skips regions that miss", {160, 160, 0}, {corner, narrow, wide}, {-4, -5, -6}},
      {"just past a bound", {100.125f, 50, 0}, {corner}, {100.125f, 50, 0}},
      {"just below a bound", {50, 25, -0.125f}, {corner}, {50, 25, -0.125f}},
      {"no region: the tracked point", {5000, 1, 2}, {corner, narrow, wide}, {5000, 1, 2}},
      {"empty table: the tracked point", {1, 2, 3}, {}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameBits(CameraPoint(c.tracked, c.regions), c.camera);
  }
}

TEST(CameraPointTest, ComparesTheFloatWithTheExactBound) {
  // 16777217 is no float: the float 16777216 lies below the bound, 16777218 above it.
  const CameraRegion r{16777217, 16777217, 0, 0, 0, 0, 1, 1, 1};
  ExpectSameBits(CameraPoint({16777216.0f, 0, 0}, {r}), {16777216.0f, 0, 0});
  ExpectSameBits(CameraPoint({16777218.0f, 0, 0}, {r}), {16777218.0f, 0, 0});
  // Bounds span every int for x; the camera values INT_MAX and INT_MIN come back as the floats
  // 2^31 and -2^31, since INT_MAX rounds up to the nearest float.
  const CameraRegion edge{2147483647, -2147483647 - 1, 0, 0, 0, 0, 2147483647, -2147483647 - 1, 5};
  ExpectSameBits(CameraPoint({0, 0, 0}, {edge}), {2147483648.0f, -2147483648.0f, 5});
  // A NaN fails every bound comparison, so no region holds it and the tracked point comes back.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec3 lost = CameraPoint({nan, 0, 0}, {edge});
  EXPECT_TRUE(std::isnan(lost[0]));
}

TEST(AimAtTest, KnownDirections) {
  struct Case {
    const char* what;
    Vec3 camera, target, angles;
  };
  // Pitch is the negated elevation, positive looking down, so a level aim gives -0; yaw is atan2
  // of the y and x offsets in degrees, so -y gives -90 rather than 270.
  const Case cases[] = {
      {"level target: pitch is negative zero", {0, 0, 0}, {100, 100, 0}, {-0.0f, 45, 0}},
      {"straight below", {0, 0, 100}, {0, 0, 0}, {90, 0, 0}},
      {"straight above", {0, 0, 0}, {0, 0, 100}, {-90, 0, 0}},
      {"same point", {3, 4, 5}, {3, 4, 5}, {-0.0f, 0, 0}},
      {"along -x", {0, 0, 0}, {-10, 0, 0}, {-0.0f, 180, 0}},
      {"along -y, no wrap to 360", {0, 0, 0}, {0, -10, 0}, {-0.0f, -90, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameBits(AimAt(c.camera, c.target), c.angles);
  }
}

TEST(AimAtTest, RadiansAreRoundedToFloatBeforeTheDegrees) {
  // atan2(2, 1) kept in double would give 0x1.fb7ac6p+5 degrees.
  ExpectSameBits(AimAt({0, 0, 0}, {1, 2, 0}), {-0.0f, 0x1.fb7ac8p+5f, 0});
  ExpectSameBits(AimAt({0, 0, 0}, {0, 1, 2}), {-0x1.fb7ac8p+5f, 90, 0});
}

TEST(AnglesOfOtherTest, DerivesFromTheEntitysAngles) {
  // Yaw is always copied; pitch changes only with kAngle0 and roll only with kAngle2, and a
  // component whose bit is clear keeps its earlier value.
  constexpr uint32_t kAngle0 = 0x0100, kAngle1 = 0x0400, kAngle2 = 0x0200;
  struct Case {
    const char* what;
    Vec3 angles;
    uint32_t mask;
    Vec3 before, after;
  };
  // Worked from the rows: pitch below 180 is multiplied by -3 (11.25 gives -33.75); from 180 up,
  // 360 is taken off first (348.75 gives -11.25, then 33.75; 180 gives 540). Roll of 45 is divided
  // by 3 into 15; from 350 up it becomes 360 + (roll - 360) / 3 (354.375 gives 358.125).
  const Case cases[] = {
      {"bytes 8, 64, 32", {11.25f, 90, 45}, kAngle0 | kAngle1 | kAngle2, {0, 0, 0}, {-33.75f, 90, 15}},
      {"pitch above 180", {348.75f, 0, 0}, kAngle0, {1, 2, 3}, {33.75f, 0, 3}},
      {"pitch of 180", {180, 0, 0}, kAngle0, {1, 2, 3}, {540, 0, 3}},
      {"pitch just below 180", {178.59375f, 0, 0}, kAngle0, {1, 2, 3}, {-535.78125f, 0, 3}},
      {"pitch of 0 is negative zero", {0, 0, 0}, kAngle0, {1, 2, 3}, {-0.0f, 0, 3}},
      {"roll above 350", {0, 0, 354.375f}, kAngle2, {1, 2, 3}, {1, 0, 358.125f}},
      {"roll of 350", {0, 0, 350}, kAngle2, {1, 2, 3}, {1, 0, static_cast<float>(360 - double{10.0f / 3})}},
      {"neither angle 0 nor 2: only the yaw", {11.25f, 90, 45}, kAngle1, {7, 8, 9}, {7, 90, 9}},
      {"yaw is taken without its bit", {11.25f, 33.75f, 45}, 0, {7, 8, 9}, {7, 33.75f, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 changeangle = c.before;
    AnglesOfOther(c.angles, c.mask, changeangle);
    ExpectSameBits(changeangle, c.after);
  }
}

}  // namespace
}  // namespace kel::camera
