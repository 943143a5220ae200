// The entity update: masks, lengths, the entity table, show mode, and the
// camera placement and view-angle steps.
#include <gtest/gtest.h>

#include <string>

#include "parse_harness.h"

namespace kel::test {
namespace {

// One encoded update and the number of bytes the parser must consume for it.
struct MaskCase {
  const char* name;
  Bytes message;
  int64_t length;
};

// In the first mask byte, 0x01 brings a second mask byte, 0x02/0x04/0x08 are origin x/y/z, 0x10 is
// angle 1, 0x20 isNew and 0x40 frame. In the second byte, 0x01 is angle 0, 0x02 angle 2, 0x04
// model, 0x08 colormap, 0x10 skin, 0x20 effects, 0x40 a two-byte entity (0xB8 0x01 is 440) and
// 0x80 the transparency floats. The entity follows the mask bytes; a coordinate takes two bytes
// and an angle one.
const MaskCase kMasks[] = {
    {"bare", {0x80, 7}, 2},
    {"origin x", {0x82, 7, 8, 0}, 4},
    {"origin y", {0x84, 7, 8, 0}, 4},
    {"origin z", {0x88, 7, 8, 0}, 4},
    {"angle 1", {0x90, 7, 64}, 3},
    {"isNew", {0xA0, 7}, 2},
    {"frame", {0xC0, 7, 3}, 3},
    {"second byte empty", {0x81, 0x00, 7}, 3},
    {"angle 0", {0x81, 0x01, 7, 64}, 4},
    {"angle 2", {0x81, 0x02, 7, 64}, 4},
    {"model", {0x81, 0x04, 7, 1}, 4},
    {"colormap", {0x81, 0x08, 7, 1}, 4},
    {"skin", {0x81, 0x10, 7, 1}, 4},
    {"effects", {0x81, 0x20, 7, 1}, 4},
    {"long entity", {0x81, 0x40, 0xB8, 0x01}, 4},
    // Bit 15: float kind, float alpha, and a float fullbright when the kind is 2.
    {"bit 15, kind 0", {0x81, 0x80, 7, 0, 0, 0, 0, 0, 0, 0, 0x3F}, 11},
    {"bit 15, kind 2", {0x81, 0x80, 7, 0, 0, 0, 0x40, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F}, 15},
    {"bit 15, kind 2.5", {0x81, 0x80, 7, 0, 0, 0x20, 0x40, 0, 0, 0, 0x3F}, 11},
    {"camera update", CameraUpdate(), 15},
    {"everything", {0xFF, 0x7F, 0x07, 0x00, 1, 2, 3, 4, 5, 8, 0, 64, 16, 0, 128, 24, 0, 192}, 18},
};

// Whatever the mode, each case is consumed to its exact length and never rewritten.
TEST(EntityUpdateTest, EveryMaskBitHasItsLength) {
  for (const MaskCase& c : kMasks) {
    SCOPED_TRACE(c.name);
    for (const int search : {parser::kShowAll, parser::kNoSearch, parser::kModeCompress}) {
      SCOPED_TRACE(search);
      const Parsed p = ParseOne(c.message, search, 0);
      EXPECT_EQ(p.consumed, c.length);
      EXPECT_EQ(p.after, p.before);
    }
  }
}

// The last case sets every bit for entity 7. Coordinates count eighths (8 is 1.0) and angle bytes
// count 256ths of a turn (64 is 90 degrees). They come interleaved: x, angle 0, y, angle 1, z,
// angle 2.
TEST(EntityUpdateTest, EveryFieldGoesToItsPlace) {
  parser::RunState run;
  const Parsed p = ParseFirst(run, {kMasks[std::size(kMasks) - 1].message}, parser::kShowAll, 0);
  const parser::EntityState& e = run.ent[7];
  EXPECT_EQ(e.modelIndex, 1);
  EXPECT_EQ(e.frame, 2);
  EXPECT_EQ(e.colormap, 3);
  EXPECT_EQ(e.skin, 4);
  EXPECT_EQ(e.effects, 5);
  EXPECT_EQ(e.origin, (camera::Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(e.angles, (camera::Vec3{90.0f, 180.0f, 270.0f}));
  EXPECT_EQ(e.isNew, 1);
  EXPECT_EQ(p.text,
            "0xFF -> Actualizaci"
            "\xA2"
            "n de entidad:\nEntidad 7, mdlindex 1, frame 2,\n"
            "colormap 3, skin 4, effects 5\nAngulos 90.000000 180.000000 270.000000\n"
            "Origen 1.000000 2.000000 3.000000\nNew 1\n");
}

// Show mode prints the entity's table record after each update, not just the fields sent. The
// second update carries only y and the third nothing, yet both repeat the model, frame, x and yaw
// of the first. Model 200 prints as -56, and New follows each update's own bit, so 1 and then 0.
TEST(EntityUpdateTest, ShowModePrintsTheAccumulatedRecord) {
  parser::RunState run;
  EntityFields first;
  first.model = 200;
  first.frame = 3;
  first.x = 1.5f;
  first.a1 = 64;
  first.isNew = true;
  EntityFields second;
  second.y = -2.0f;
  const Walked w =
      ParseBlock(run, {EntityUpdate(5, first), EntityUpdate(5, second), Bytes{0x80, 5}}, parser::kShowAll, 0);
  EXPECT_EQ(w.text,
            "0xF3 -> Actualizaci"
            "\xA2"
            "n de entidad:\nEntidad 5, mdlindex -56, frame 3,\n"
            "colormap 0, skin 0, effects 0\nAngulos 0.000000 90.000000 0.000000\n"
            "Origen 1.500000 0.000000 0.000000\nNew 1\n"
            "0x84 -> Actualizaci"
            "\xA2"
            "n de entidad:\nEntidad 5, mdlindex -56, frame 3,\n"
            "colormap 0, skin 0, effects 0\nAngulos 0.000000 90.000000 0.000000\n"
            "Origen 1.500000 -2.000000 0.000000\nNew 0\n"
            "0x80 -> Actualizaci"
            "\xA2"
            "n de entidad:\nEntidad 5, mdlindex -56, frame 3,\n"
            "colormap 0, skin 0, effects 0\nAngulos 0.000000 90.000000 0.000000\n"
            "Origen 1.500000 -2.000000 0.000000\nNew 0\n");
  EXPECT_EQ(w.results, (std::vector<int>{0, 0, 0}));
}

// The transparency floats of bit 15 follow the record, as read: two, or
// three when the kind is 2; the record itself keeps the angle before them.
TEST(EntityUpdateTest, ShowModePrintsTheTransparencyFloats) {
  parser::RunState run;
  const Bytes kindOne = {0x81, 0x81, 5, 64, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F};
  const Bytes kindTwo = {0x81, 0x80, 5, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBF};
  // The bare third update prints no transparency line: the floats are printed only by the update
  // that carries them.
  const Walked w = ParseBlock(run, {kindOne, kindTwo, Bytes{0x80, 5}}, parser::kShowAll, 0);
  const std::string record =
      "n de entidad:\nEntidad 5, mdlindex 0, frame 0,\n"
      "colormap 0, skin 0, effects 0\nAngulos 90.000000 0.000000 0.000000\n"
      "Origen 0.000000 0.000000 0.000000\nNew 0\n";
  EXPECT_EQ(w.text, "0x81 -> Actualizaci\xA2" + record + "Transparencia 1.000000 0.500000\n" +
                        "0x81 -> Actualizaci\xA2" + record + "Transparencia 2.000000 0.250000 -1.000000\n" +
                        "0x80 -> Actualizaci\xA2" + record);
  EXPECT_EQ(w.results, (std::vector<int>{0, 0, 0}));
}

// With 9 as the entity-number argument, an update of entity 5 prints nothing even in show mode and
// answers 0.
TEST(EntityUpdateTest, ShowModeWithAnEntityNamedPrintsNothing) {
  parser::RunState run;
  const Parsed p = ParseFirst(run, {EntityUpdate(5, EntityFields{})}, parser::kShowAll, 9);
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.result, 0);
}

// Entity number 0 does both: the record is printed, and the yaw byte 64 becomes changeangle[1] =
// 90.
TEST(EntityUpdateTest, ShowModeOfEntityZeroAlsoDerivesItsAngles) {
  parser::RunState run;
  EntityFields f;
  f.a1 = 64;
  const Parsed p = ParseFirst(run, {EntityUpdate(0, f)}, parser::kShowAll, 0);
  EXPECT_EQ(p.result, true);
  EXPECT_NE(p.text, "");
  EXPECT_EQ(run.changeangle[1], 90.0f);
}

// Compression answers true only for the update of entity 5, yet entity 6's frame is still stored
// and no view angle is derived.
TEST(EntityUpdateTest, CompressionAnswersForTheReferenceEntityOnly) {
  parser::RunState run;
  EntityFields f;
  f.frame = 4;
  const Walked w = ParseBlock(run, {EntityUpdate(5, f), EntityUpdate(6, f)}, parser::kModeCompress, 5);
  EXPECT_EQ(w.results, (std::vector<int>{true, false}));
  EXPECT_EQ(w.text, "");
  EXPECT_EQ(run.ent[6].frame, 4);  // the state is kept all the same
  EXPECT_EQ(run.changeangle, (camera::Vec3{0, 0, 0}));
}

// An entity number out of the table's range and the text show mode prints for it.
struct OutOfRangeCase {
  int entity;
  const char* shown;
};

// 449 is outside the table, as the camera cases also use it. 60000 prints as -5536, so the two
// entity bytes are read as a signed short (60000 - 65536).
const OutOfRangeCase kOutOfRange[] = {{449, "449"}, {60000, "-5536"}, {-1, "-1"}, {32767, "32767"}};

// Each update is still consumed and printed in full: 0xC3 is more bits, x and frame, with angle 2
// in the second byte. Neither the entity-number path, the camera placement nor compression acts on
// it. No table slot, including the frame 9 planted in slot 448, differs from an untouched state.
TEST(EntityUpdateTest, EntitiesBeyondTheTableChangeNothing) {
  for (const OutOfRangeCase& c : kOutOfRange) {
    SCOPED_TRACE(c.entity);
    EntityFields f;
    f.frame = 3;
    f.x = 2.0f;
    f.a2 = 64;
    f.longEntity = true;
    const Bytes m = EntityUpdate(c.entity, f);
    parser::RunState run;
    run.ent[448].frame = 9;
    const Parsed shown = ParseFirst(run, {m}, parser::kShowAll, 0);
    EXPECT_EQ(shown.consumed, static_cast<int64_t>(m.size()));
    EXPECT_EQ(shown.result, 0);
    EXPECT_EQ(shown.text, std::string("0xC3 -> Actualizaci"
                                      "\xA2"
                                      "n de entidad:\nEntidad ") +
                              c.shown +
                              ", mdlindex 0, frame 3,\ncolormap 0, skin 0, effects 0\n"
                              "Angulos 0.000000 0.000000 90.000000\nOrigen 2.000000 0.000000 0.000000\nNew 0\n");
    for (const int entityNumber : {c.entity, parser::kModePlaceCamera}) {
      const Parsed p = ParseFirst(run, {m}, parser::kNoSearch, entityNumber);
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(p.text, "");
      EXPECT_EQ(p.after, p.before);
    }
    EXPECT_EQ(ParseFirst(run, {m}, parser::kModeCompress, c.entity).result, false);
    parser::RunState untouched;
    untouched.ent[448].frame = 9;
    for (size_t k = 0; k < run.ent.size(); ++k) {
      EXPECT_EQ(run.ent[k].frame, untouched.ent[k].frame);
      EXPECT_EQ(run.ent[k].origin, untouched.ent[k].origin);
      EXPECT_EQ(run.ent[k].isNew, untouched.ent[k].isNew);
    }
    EXPECT_EQ(run.changeangle, (camera::Vec3{0, 0, 0}));
  }
}

// isNew is set from each update's 0x20 bit, so a bare update clears it. Fields the update lacks,
// like the skin, keep their stored value.
TEST(EntityUpdateTest, NewFlagFollowsEveryUpdate) {
  parser::RunState run;
  ParseFirst(run, {Bytes{0xA0, 9}}, parser::kNoSearch, 0);
  EXPECT_EQ(run.ent[9].isNew, 1);
  run.ent[9].skin = 4;
  ParseFirst(run, {Bytes{0x80, 9}}, parser::kNoSearch, 0);
  EXPECT_EQ(run.ent[9].isNew, 0);
  EXPECT_EQ(run.ent[9].skin, 4);
}

// A camera entity update carrying model, frame and all three coordinates and angles, which the
// placement test asserts is 15 bytes.
Bytes CameraAt(float x, int a0, float y, int a1, float z, int a2) {
  EntityFields f;
  f.model = 1;
  f.frame = 1;
  f.x = x;
  f.y = y;
  f.z = z;
  f.a0 = a0;
  f.a1 = a1;
  f.a2 = a2;
  return EntityUpdate(msg::kCameraEntity, f);
}

// An update carrying only the three coordinates, giving the tracked entity's origin.
Bytes Tracked(int entity, float x, float y, float z) {
  EntityFields f;
  f.x = x;
  f.y = y;
  f.z = z;
  return EntityUpdate(entity, f);
}

// Coordinates and zero angles as the placement writes them.
Bytes Placement(float x, float y, float z) {
  // Nine bytes: for each axis a coordinate and then a zero angle, matching the interleaved layout
  // of the camera update's last fields.
  Bytes b;
  for (const float v : {x, y, z}) {
    PutCoord(b, v);
    b.push_back(0);
  }
  return b;
}

// In camera mode the camera update's last nine bytes are overwritten in place, angles zeroed. They
// take the tracked entity's origin, or the last three values of a region that holds it. That
// update answers true and the others 0, and the table still takes the camera's own 12, 13, 14.
TEST(EntityUpdateTest, CameraPlacementWritesTheLastNineBytes) {
  const Bytes tracked = Tracked(3, 100, -50, 8);
  const Bytes camera = CameraAt(12, 5, 13, 6, 14, 7);
  ASSERT_EQ(camera.size(), 15u);
  struct Case {
    const char* name;
    std::vector<camera::CameraRegion> region;
    Bytes written;
  };
  const Case cases[] = {
      {"no region", {}, Placement(100, -50, 8)},
      {"region holds it", {camera::CameraRegion{200, 0, 0, -100, 10, 0, 7, 8, 9}}, Placement(7, 8, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parser::RunState run;
    run.track = 3;
    run.region = c.region;
    const Walked w = ParseBlock(run, {tracked, camera, Nop()}, parser::kNoSearch, parser::kModePlaceCamera);
    EXPECT_EQ(w.results, (std::vector<int>{0, true, 0}));
    EXPECT_EQ(w.text, "");
    EXPECT_TRUE(w.inStep);
    TinyDemo demo;
    demo.AddBlock({0, 0, 0}, {tracked, Bytes(camera.begin(), camera.end() - 9), c.written, Nop()});
    EXPECT_EQ(w.after, demo.DemoBytes());
    // The table keeps what the update carried.
    EXPECT_EQ(run.ent[msg::kCameraEntity].origin, (camera::Vec3{12, 13, 14}));
  }
}

// Every case leaves the bytes unchanged. They are an update lacking angle 2, one with kind-2
// transparency floats (bit 0x80 of the second mask byte, three floats), one cut by the block end,
// and a tracked entity outside the table. Camera mode still answers true for these; the other
// modes answer 0.
TEST(EntityUpdateTest, CameraPlacementWritesNothingWhenItCannot) {
  EntityFields noAngle2;
  noAngle2.x = noAngle2.y = noAngle2.z = 1.0f;
  noAngle2.a0 = noAngle2.a1 = 1;
  const Bytes camera = CameraAt(12, 5, 13, 6, 14, 7);
  // The transparency floats after the placement (kind 2: three of them).
  Bytes transparent = camera;
  transparent[1] = static_cast<uint8_t>(transparent[1] | 0x80);
  for (const float v : {2.0f, 0.5f, 1.0f}) PutFloat(transparent, v);
  struct Case {
    const char* name;
    Bytes message;
    int track;
    int entityNumber;
    int result;
  };
  const Case cases[] = {
      {"update without all six fields", EntityUpdate(msg::kCameraEntity, noAngle2), 3, parser::kModePlaceCamera, true},
      {"update with the transparency floats", transparent, 3, parser::kModePlaceCamera, true},
      {"update cut by the block end", Bytes(camera.begin(), camera.end() - 2), 3, parser::kModePlaceCamera, true},
      {"tracked entity outside the table", camera, 449, parser::kModePlaceCamera, true},
      {"not in camera mode", camera, 3, 0, 0},
      {"removal mode", camera, 3, parser::kModeBlankDamage, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parser::RunState run;
    run.track = c.track;
    run.ent[3].origin = {100, 100, 100};
    const Parsed p = ParseFirst(run, {c.message}, parser::kNoSearch, c.entityNumber, {Nop()});
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.after, p.before);
  }
}

// The camera at the origin aims at (100, 100, 0): pitch 0, yaw atan2(100, 100) = 45 and roll 0.
// The camera's own angle bytes, 9, play no part.
TEST(EntityUpdateTest, CameraUpdateAimsAtTheTrackedEntity) {
  parser::RunState run;
  run.track = 3;
  run.changeangle = {1, 2, 3};
  const Walked w =
      ParseBlock(run, {Tracked(3, 100, 100, 0), CameraAt(0, 9, 0, 9, 0, 9)}, parser::kNoSearch, msg::kCameraEntity);
  EXPECT_EQ(w.results, (std::vector<int>{0, true}));
  EXPECT_EQ(run.changeangle[0], 0.0f);
  EXPECT_EQ(run.changeangle[1], 45.0f);  // from the camera towards the target
  EXPECT_EQ(run.changeangle[2], 0.0f);
  EXPECT_EQ(w.text, "");

  // A tracked entity outside the table leaves the angles alone.
  parser::RunState other;
  // Track -1 is outside the table: the update still answers true, but changeangle keeps (1, 2, 3).
  other.track = -1;
  other.changeangle = {1, 2, 3};
  EXPECT_EQ(ParseFirst(other, {CameraAt(0, 0, 0, 0, 0, 0)}, parser::kNoSearch, msg::kCameraEntity).result, true);
  EXPECT_EQ(other.changeangle, (camera::Vec3{1, 2, 3}));
}

// With 7 as the entity number, that entity's update sets the view angles. Pitch byte 8 and yaw
// byte 64 give (-33.75, 90), and the roll, 5, is kept.
TEST(EntityUpdateTest, OtherEntityGivesItsOwnAngles) {
  parser::RunState run;
  run.changeangle = {1, 2, 5};
  EntityFields pitchYaw;
  pitchYaw.a0 = 8;
  pitchYaw.a1 = 64;
  EXPECT_EQ(ParseFirst(run, {EntityUpdate(7, pitchYaw)}, parser::kNoSearch, 7).result, true);
  EXPECT_EQ(run.changeangle, (camera::Vec3{-33.75f, 90.0f, 5.0f}));

  // An update without angles passes its mask on: only the yaw is refreshed.
  run.ent[7].angles[1] = 45.0f;
  EntityFields moveOnly;
  moveOnly.x = 3.0f;
  EXPECT_EQ(ParseFirst(run, {EntityUpdate(7, moveOnly)}, parser::kNoSearch, 7).result, true);
  EXPECT_EQ(run.changeangle, (camera::Vec3{-33.75f, 45.0f, 5.0f}));

  // Updates of other entities derive nothing.
  EXPECT_EQ(ParseFirst(run, {EntityUpdate(8, pitchYaw)}, parser::kNoSearch, 7).result, 0);
  EXPECT_EQ(run.changeangle, (camera::Vec3{-33.75f, 45.0f, 5.0f}));
}

}  // namespace
}  // namespace kel::test
