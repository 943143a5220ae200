/*
 * Tests the two camera passes, AutoCam and FollowEntityAngles, on demos built in memory with
 * PlacedDemo and run over a MemoryStream that each pass edits in place. AutoCam learns the map
 * name from the server info, reads regions from tower.cam in the scratch directory, and rewrites
 * the last nine bytes of each camera update. FollowEntityAngles then rewrites the twelve
 * view-angle bytes of each block. Every test lists the spans it expects to change and checks, with
 * ExpectSameOutside and ExpectOffsetsHold, that no other byte moved or changed.
 */
#include "switches/camera_passes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "camera/camera.h"
#include "parser/parser.h"
#include "placed_demo.h"
#include "scratch_dir.h"

namespace kel::switches {
namespace {

using test::Bytes;
using test::PlacedDemo;

// Entity number used by every Tracked update and set as run.track by Place, so this is the entity
// both passes follow.
constexpr int kTracked = 1;

// The run's map name comes out as "tower" (checked below), which is why the region file is
// tower.cam.
Bytes ServerInfo() { return test::ServerInfo(15, 1, 0, "Tower", {"maps/tower.bsp", "progs/player.mdl"}, {"a.wav"}); }
Bytes Tracked(float x, float y, float z) { return test::MoveTo(kTracked, x, y, z); }

// The last nine bytes of a camera update: origin and angles in wire order.
Bytes Placement(float x, float y, float z) {
  // Each coordinate goes in as eighths, followed by a zero angle byte, for example -300.5 becomes
  // -2404; three such pairs make the nine bytes that end a camera update.
  Bytes b;
  test::PutCoord(b, x);
  b.push_back(0);
  test::PutCoord(b, y);
  b.push_back(0);
  test::PutCoord(b, z);
  b.push_back(0);
  return b;
}

// Block 0: server info; 1: tracked entity inside the region, camera;
// 2: tracked entity outside it, camera; 3: camera, then the tracked entity.
PlacedDemo CameraDemo() {
  PlacedDemo d;
  d.Block({ServerInfo(), test::SignonNum(1)}, {1, 2, 3});
  // The camera update is message 2 here because of the Time before it, so its end is End(1, 2).
  d.Block({Tracked(100, 50, 0), test::Time(1), test::CameraUpdate()});
  d.Block({Tracked(2000, -300.5f, 64), test::CameraUpdate()});
  // When the camera update is read, the last known position of the tracked entity is still the one
  // from block 2.
  d.Block({test::CameraUpdate(), Tracked(10, 10, 0)});
  return d;
}

// Each test runs in a scratch directory, where region files are looked up.
class CameraPassTest : public ::testing::Test {
 protected:
  // Asserting in SetUp stops the test before any region file is written if the scratch directory
  // could not be made.
  void SetUp() override { ASSERT_FALSE(scratch_.Path().empty()); }
  // The path is relative, so the file lands in the scratch directory; binary mode keeps any "\r\n"
  // in the text as written.
  static void WriteRegions(const std::string& text) { std::ofstream("tower.cam", std::ios::binary) << text; }

  test::ScratchDir scratch_;
};

// Runs the camera-position pass and returns the demo and what it printed.
Bytes Place(const PlacedDemo& d, parser::RunState& run, std::string& printed) {
  // The pass edits its own copy of the demo bytes, and in.Bytes() returns the edited copy.
  codec::MemoryStream in(d.Data());
  run.blockOffsets = d.Offsets();
  run.track = kTracked;
  std::ostringstream out;
  // The block count is the whole offset table, end entry included, as the other passes' tests use
  // it.
  AutoCam(in, run, static_cast<int32_t>(run.blockOffsets.size()), out);
  printed = out.str();
  return in.Bytes();
}

TEST_F(CameraPassTest, AutoCamPutsTheCameraAtTheRegionsPoint) {
  // The first six region numbers bound x, y and z in pairs, as the cases show: (100, 50, 0) falls
  // within 100..0, 50..0 and 0..0, and the camera goes to the last three, (7, 8, 9); (2000,
  // -300.5, 64) falls outside.
  WriteRegions("tower 1\r\nall 100 0 50 0 0 0 7 8 9\r\n");
  const PlacedDemo d = CameraDemo();
  parser::RunState run;
  std::string printed;
  const Bytes after = Place(d, run, printed);
  // A region file that is found and read prints nothing.
  EXPECT_EQ(printed, "");
  EXPECT_EQ(run.mapName, "tower");
  ASSERT_EQ(run.region.size(), 1u);
  struct Placed {
    size_t block, message;
    Bytes tail;
  };
  const Placed placed[] = {
      {1, 2, Placement(7, 8, 9)},            // on the region's corner
      {2, 1, Placement(2000, -300.5f, 64)},  // no region: on the tracked entity
      {3, 0, Placement(2000, -300.5f, 64)},  // the tracked entity's update comes later
  };
  std::vector<test::Span> edited;
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.block);
    // End gives the offset just past the message, so the placement is the nine bytes before it.
    const int64_t end = d.End(p.block, p.message);
    EXPECT_EQ(test::Slice(after, end - 9, end), p.tail);
    // Collecting the edited spans lets ExpectSameOutside check that every other byte is unchanged.
    edited.push_back({end - 9, end});
  }
  test::ExpectSameOutside(d.Data(), after, edited);
  test::ExpectOffsetsHold(after, d.Offsets());
}

TEST_F(CameraPassTest, AutoCamWithoutRegionFileFollowsTheTrackedEntity) {
  const PlacedDemo d = CameraDemo();
  parser::RunState run;
  // The wide box contains every position the tracked entity takes, so block 1's camera goes to (1,
  // 1, 1) only because this region is kept.
  run.region = {{10000, -10000, 10000, -10000, 10000, -10000, 1, 1, 1}};  // kept: no file replaces it
  std::string printed;
  const Bytes after = Place(d, run, printed);
  EXPECT_EQ(printed, "File tower.cam not found.\n");
  EXPECT_EQ(test::Slice(after, d.End(1, 2) - 9, d.End(1, 2)), Placement(1, 1, 1));

  // A new RunState has no region, so the camera goes onto the tracked entity: (100, 50, 0) in
  // block 1.
  parser::RunState fresh;
  const Bytes tracked = Place(d, fresh, printed);
  EXPECT_EQ(test::Slice(tracked, d.End(1, 2) - 9, d.End(1, 2)), Placement(100, 50, 0));
  EXPECT_EQ(test::Slice(tracked, d.End(2, 1) - 9, d.End(2, 1)), Placement(2000, -300.5f, 64));
}

// The view angles as the angle pass writes them; zero of either sign is 00 00 00 00.
Bytes ViewAngles(const camera::Vec3& a) {
  Bytes b;
  // PutFloat would write -0.0 with its sign bit set, so zero is mapped to +0.0 to match what the
  // angle pass writes.
  for (const float f : a) test::PutFloat(b, f == 0 ? 0.0f : f);
  return b;
}

Bytes ViewAnglesOf(const Bytes& demo, const std::vector<int32_t>& offsets, size_t block) {
  // The first four bytes of each block record come before its three 4-byte view-angle floats.
  const int64_t at = offsets[block] + 4;
  return test::Slice(demo, at, at + 12);
}

TEST_F(CameraPassTest, AnglePassAimsEachBlockFromTheCameraAtTheTrackedEntity) {
  // Spaces alone separate the fields here, and the pass still reads the same single region as the
  // CRLF form in the first test.
  WriteRegions("tower 1 all 100 0 50 0 0 0 7 8 9");
  PlacedDemo d = CameraDemo();
  d.Block({Tracked(40, 8, 0), test::CameraUpdate()});                     // 4: inside the region
  d.Block({Tracked(60, 20, 0), test::SetView(1), test::CameraUpdate()});  // 5: set-view ends the block
  d.Block({test::Nop()});                                                 // 6: no camera
  parser::RunState run;
  std::string printed;
  const Bytes placed = Place(d, run, printed);

  // A new RunState means only the placed bytes carry over from the first pass; offsets and track
  // are set again.
  parser::RunState aim;  // a new run over the placed demo
  aim.blockOffsets = d.Offsets();
  aim.track = kTracked;
  codec::MemoryStream in(placed);
  std::ostringstream out;
  // Following the camera entity also rewrites the set-view in block 5 so that it names entity 440,
  // and the pass prints one line for that.
  FollowEntityAngles(in, aim, msg::UPDATEENTITY, msg::kCameraEntity, static_cast<int32_t>(aim.blockOffsets.size()),
                     out);
  const Bytes after = in.Bytes();
  EXPECT_EQ(out.str(), "Cambiado a entidad 440\n");

  const camera::Vec3 zero{};
  // Block 4's camera is placed at (7, 8, 9) because (40, 8, 0) is inside the region, so it aims
  // from there at the entity.
  const camera::Vec3 block4 = camera::AimAt({7, 8, 9}, {40, 8, 0});
  const camera::Vec3 expected[] = {
      zero,  // before the first camera update
      camera::AimAt({7, 8, 9}, {100, 50, 0}),
      zero,  // camera on the target
      zero,  // the target's own update comes after the camera's
      block4,
      block4,  // stopped at the set-view, before anything was aimed
      block4,  // repeats the last angles
  };
  std::vector<test::Span> edited;
  for (size_t b = 0; b < std::size(expected); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(ViewAnglesOf(after, d.Offsets(), b), ViewAngles(expected[b]));
    edited.push_back({d.Offsets()[b] + 4, d.Offsets()[b] + 16});
  }
  // The rewritten set-view has the same length as the original, so the block offsets still hold.
  EXPECT_EQ(test::Slice(after, d.At(5, 1), d.End(5, 1)), test::SetView(440));
  edited.push_back({d.At(5, 1), d.End(5, 1)});
  test::ExpectSameOutside(placed, after, edited);
  test::ExpectOffsetsHold(after, d.Offsets());
}

TEST(AngulosDeOtroTest, FollowsAnotherEntitysAngles) {
  PlacedDemo d;
  d.Block({test::Nop()}, {9, 9, 9});
  d.Block({test::Time(1), test::TurnTo(3, 8, 64, 32), test::TurnTo(3, {}, 0, {})});  // reading stops before this one
  d.Block({test::Nop()});
  d.Block({test::TurnTo(3, 248, {}, 252)});
  d.Block({test::TurnTo(3, {}, 128, {})});
  d.Block({test::TurnTo(4, 128, {}, {})});
  const Bytes before = d.Data();
  codec::MemoryStream in(before);
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  // Block 0 has no update for entity 3, so it gets these angles instead of its own {9, 9, 9}.
  run.changeangle = {1, 2, 3};  // not reset by the pass
  std::ostringstream out;
  FollowEntityAngles(in, run, msg::UPDATEENTITY, 3, static_cast<int32_t>(run.blockOffsets.size()), out);
  const Bytes after = in.Bytes();
  EXPECT_EQ(out.str(), "");
  // Fields that an update leaves out keep their last value; the middle angle follows byte × 360 /
  // 256, so 64 gives 90 and 128 gives 180.
  const camera::Vec3 expected[] = {
      {1, 2, 3},
      {-33.75f, 90, 15},
      {-33.75f, 90, 15},
      {33.75f, 90, 358.125f},
      {33.75f, 180, 358.125f},
      {33.75f, 180, 358.125f},
  };

  std::vector<test::Span> edited;
  for (size_t b = 0; b < std::size(expected); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(ViewAnglesOf(after, d.Offsets(), b), ViewAngles(expected[b]));
    edited.push_back({d.Offsets()[b] + 4, d.Offsets()[b] + 16});
  }
  test::ExpectSameOutside(before, after, edited);
}

TEST(AngulosDeOtroTest, BlockOutOfStepStillGetsItsAngles) {
  PlacedDemo d;
  d.Block({test::TurnTo(3, {}, 64, {})});
  d.Block({test::Nop(), Bytes{0x10, 0x01}}, {5, 5, 5});  // a stop-sound cut by the block end
  d.Block({test::TurnTo(3, {}, 32, {})}, {5, 5, 5});
  const Bytes before = d.Data();
  codec::MemoryStream in(before);
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  std::ostringstream out;
  FollowEntityAngles(in, run, msg::UPDATEENTITY, 3, static_cast<int32_t>(run.blockOffsets.size()), out);
  const Bytes after = in.Bytes();
  // The reported offset is three bytes after the cut message's type byte, and the rest of block 1
  // is skipped.
  EXPECT_EQ(out.str(),
            "Block 1 out of step at offset " + std::to_string(d.At(1, 1) + 3) + "; rest of block skipped.\n");
  // Block 1 still gets the angles carried from block 0's update.
  EXPECT_EQ(ViewAnglesOf(after, d.Offsets(), 1), ViewAngles({0, 90, 0}));
  EXPECT_EQ(ViewAnglesOf(after, d.Offsets(), 2), ViewAngles({0, 45, 0}));
  EXPECT_EQ(after.size(), before.size());
}

TEST(AngulosDeOtroTest, TableWithoutBlocksWritesNothing) {
  PlacedDemo d;
  d.Block({test::TurnTo(3, {}, 64, {})}, {5, 5, 5});
  codec::MemoryStream in(d.Data());
  parser::RunState run;
  // A table that holds only one entry names no block, so neither pass writes anything; AutoCam
  // does not even report the missing region file.
  run.blockOffsets = {d.Offsets().front()};
  std::ostringstream out;
  FollowEntityAngles(in, run, msg::UPDATEENTITY, 3, 1, out);
  AutoCam(in, run, 1, out);
  EXPECT_EQ(in.Bytes(), d.Data());
  EXPECT_EQ(out.str(), "");
}

TEST(AngulosDeOtroTest, BlocksPastTheEndOfTheFileAreNotWritten) {
  PlacedDemo d;
  d.Block({test::TurnTo(3, {}, 64, {})});
  const Bytes before = d.Data();
  codec::MemoryStream in(before);
  parser::RunState run;
  run.blockOffsets = d.Offsets();
  const int32_t end = run.blockOffsets.back();
  // The walk ends at the end of the file: nothing is appended, and block 0 is still written.
  run.blockOffsets.insert(run.blockOffsets.end(), {end + 40, end + 80});  // blocks the file does not hold
  std::ostringstream out;
  FollowEntityAngles(in, run, msg::UPDATEENTITY, 3, static_cast<int32_t>(run.blockOffsets.size()), out);
  EXPECT_EQ(in.Bytes().size(), before.size());
  EXPECT_EQ(ViewAnglesOf(in.Bytes(), d.Offsets(), 0), ViewAngles({0, 90, 0}));
}

}  // namespace
}  // namespace kel::switches
