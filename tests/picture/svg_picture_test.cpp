/*
 * Tests DrawPathSvg, which draws an entity's path as SVG in a top view (x against y) and a side
 * view (x against z). Each test builds a PictureInput with Input, draws it to a string with Draw,
 * and reads it back through the libxml-based Svg helper using XPath queries on class attributes.
 * The checks cover point order, region boxes and camera marks, the colouring of covered and
 * uncovered pieces, legend layout and height, one scale at the map's edges, escaping of odd names,
 * and rendering by rsvg-convert.
 */
#include "picture/svg_picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "svg_reader.h"

namespace kel::picture {
namespace {

using test::DrawnPath;
using test::Pairs;
using test::ParsePoints;
using test::Svg;

// Points are half a second apart and x advances by step. y alternates between 0 and 40.125, and z
// cycles through 24, 23 and 22.
EntityPath Zigzag(int count, double step = 32) {
  EntityPath path;
  path.mapName = "e1m1";
  for (int i = 0; i < count; ++i)
    path.points.push_back({i * 0.5, i + 3,
                           camera::Vec3{static_cast<float>(i * step), static_cast<float>((i % 2) * 40.125),
                                        static_cast<float>(24 - i % 3)}});
  return path;
}

PictureInput Input(const std::string& demo, int32_t entity, const EntityPath& path,
                   const std::vector<camera::CameraRegion>& region = {}, const std::vector<std::string>& labels = {}) {
  PictureInput input;
  input.demoName = demo;
  input.entity = entity;
  // The input keeps only a pointer to path, so the path must outlive the input; every test keeps
  // it as a local declared first.
  input.path = &path;
  // Regions count as present only when at least one is given, and the region file name is always
  // derived from the map name.
  input.haveRegions = !region.empty();
  input.regionFile = path.mapName + ".cam";
  input.region = region;
  input.labels = labels;
  return input;
}

std::string Draw(const PictureInput& input) {
  std::ostringstream out;
  DrawPathSvg(input, out);
  return out.str();
}

TEST(SvgPictureTest, PolylinesCarryEveryPositionInOrderInBothViews) {
  const EntityPath path = Zigzag(400);
  const PictureInput input = Input("run.dem", 1, path);
  const Svg svg(Draw(input));
  ASSERT_TRUE(svg.WellFormed());
  const Pairs top = DrawnPath(svg, "top-view");
  const Pairs side = DrawnPath(svg, "side-view");
  // DrawnPath drops the shared first point of every later piece, so the joined count must equal
  // the number of positions exactly.
  ASSERT_EQ(top.size(), path.points.size());
  ASSERT_EQ(side.size(), path.points.size());
  for (size_t i = 0; i < path.points.size(); ++i) {
    SCOPED_TRACE(i);
    const camera::Vec3& p = path.points[i].origin;
    // Exact equality requires the drawn coordinates to be the game coordinates themselves. The
    // view group's transform scales them, and multiples of 32 and 40.125 are exact as floats.
    EXPECT_EQ(top[i], std::make_pair(double{p[0]}, double{p[1]}));
    EXPECT_EQ(side[i], std::make_pair(double{p[0]}, double{p[2]}));  // x spreads more than y
  }
  // 400 points half a second apart: a mark every 10 s from 0:10 to 3:10.
  EXPECT_EQ(svg.Attributes("//s:g[@class='top-view']//s:circle[@class='mark']", "data-time").size(), 19u);
  // There is one start circle and one end rectangle in each view, hence two.
  EXPECT_EQ(svg.Attributes("//s:circle[@class='start']", "cx").size(), 2u);
  EXPECT_EQ(svg.Attributes("//s:rect[@class='end']", "x").size(), 2u);
}

TEST(SvgPictureTest, OneBoxPerRegionAndUncoveredStretchesStandOut) {
  const EntityPath path = Zigzag(40);  // x from 0 to 1248
  const PictureInput input =
      Input("run.dem", 1, path, {{400, 0, 100, -100, 100, 0, 10, 20, 30}, {1300, 800, 100, -100, 100, 0, 900, 0, 60}},
            {"hall", "stairs"});
  const Svg svg(Draw(input));
  ASSERT_TRUE(svg.WellFormed());
  EXPECT_EQ(svg.Attributes("//s:g[@class='top-view']//s:rect[@class='region']", "data-region"),
            (std::vector<std::string>{"0", "1"}));
  // The seventh number of each region is its camera's x, and each camera circle's cx must echo it.
  EXPECT_EQ(svg.Attributes("//s:circle[@class='camera']", "cx"), (std::vector<std::string>{"10", "900"}));

  // Every point but a piece's first lies in a piece of its own coverage.
  const std::vector<std::string> classes =
      svg.Attributes("//s:g[@class='top-view']//s:polyline[starts-with(@class,'path')]", "class");
  // data-first is the index in path.points of a piece's first point, so point j of a piece is
  // path.points[first + j].
  const std::vector<std::string> firsts =
      svg.Attributes("//s:g[@class='top-view']//s:polyline[starts-with(@class,'path')]", "data-first");
  const std::vector<std::string> lists =
      svg.Attributes("//s:g[@class='top-view']//s:polyline[starts-with(@class,'path')]", "points");
  ASSERT_EQ(classes.size(), lists.size());
  size_t uncovered = 0;
  for (size_t k = 0; k < lists.size(); ++k) {
    const size_t first = std::stoul(firsts[k]);
    const Pairs pts = ParsePoints(lists[k]);
    // j starts at 1 because a piece's first point is shared with the piece before it. Each later
    // point decides its own piece's class.
    for (size_t j = 1; j < pts.size(); ++j) {
      const bool covered = Covered(path.points[first + j].origin, input.region);
      EXPECT_EQ(classes[k], covered ? "path covered" : "path uncovered") << "point " << first + j;
      uncovered += covered ? 0 : 1;
    }
  }
  size_t expected = 0;
  // Index 0 is skipped for the same reason: position 0 never ends a segment.
  for (size_t i = 1; i < path.points.size(); ++i) expected += Covered(path.points[i].origin, input.region) ? 0 : 1;
  // Without at least one uncovered point, the class checks above could pass without ever seeing
  // "path uncovered".
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(uncovered, expected);
}

TEST(SvgPictureTest, ARegionLabelWithNoRoomIsNamedInTheLegend) {
  const EntityPath path = Zigzag(40);
  const camera::CameraRegion box{400, 0, 100, -100, 100, 0, 300, -90, 30};
  const std::string alone = Draw(Input("run.dem", 1, path, {box}, {"hall"}));
  // The same box three times puts three sets of labels in one place, so only the first set finds
  // room.
  const std::string crowded = Draw(Input("run.dem", 1, path, {box, box, box}, {"hall", "cellar", "attic"}));
  const Svg svg(crowded);
  ASSERT_TRUE(svg.WellFormed());
  // Three boxes in one place: the first's labels take the room, the others' go to the legend.
  EXPECT_NE(crowded.find(">labels with no room on the picture: 2. cellar, cam 2, 3. attic, cam 3</text>"),
            std::string::npos);
  for (const char* name : {">1. hall<", ">cam 1<"}) EXPECT_NE(crowded.find(name), std::string::npos) << name;
  EXPECT_EQ(alone.find("no room"), std::string::npos);
  // The legend's new line fits: the picture is one line taller.
  const double aloneHeight = std::stod(Svg(alone).Attributes("/s:svg", "height").at(0));
  const double crowdedHeight = std::stod(svg.Attributes("/s:svg", "height").at(0));
  // 18 pixels is the legend's line step at its default size.
  EXPECT_EQ(crowdedHeight, aloneHeight + 18);
}

// The legend says what the camera's dashed lines are when there are regions,
// and larger letters take more room line by line, the picture growing to
// hold them.
TEST(SvgPictureTest, TheLegendExplainsTheCameraLinesAndTakesLargerLetters) {
  const EntityPath path = Zigzag(40);
  const camera::CameraRegion box{400, 0, 100, -100, 100, 0, 300, -90, 30};
  const char* dashes = "blue dashes join each camera point to the middle of the box it films";
  // With no regions, there are no camera lines and the dashes line is left out of the legend.
  EXPECT_EQ(Draw(Input("run.dem", 1, path)).find(dashes), std::string::npos);
  PictureInput input = Input("run.dem", 1, path, {box}, {"hall"});
  const std::string plain = Draw(input);
  EXPECT_NE(plain.find(dashes), std::string::npos);
  // At the default size, the legend group carries no font-size attribute at all.
  EXPECT_EQ(plain.find("<g class=\"legend\" font-size"), std::string::npos);
  // At size 20 the line step becomes 30 (a line and a half), 12 more than the default of 18.
  input.legendSize = 20;
  const std::string large = Draw(input);
  EXPECT_NE(large.find("<g class=\"legend\" font-size=\"20\">"), std::string::npos);
  const Svg a(plain), b(large);
  ASSERT_TRUE(b.WellFormed());
  const std::vector<std::string> ys = b.Attributes("//s:g[@class='legend']/s:text", "y");
  ASSERT_GE(ys.size(), 5u);
  EXPECT_NEAR(std::stod(ys[1]) - std::stod(ys[0]), 30, 0.01);  // a line and a half apart
  // Four lines of text and the scale: each line 12 pixels further apart.
  EXPECT_NEAR(std::stod(b.Attributes("/s:svg", "height").at(0)), std::stod(a.Attributes("/s:svg", "height").at(0)) + 48,
              0.01);
}

// Pixel position of game point (h, v) under a "matrix(a 0 0 d e f)" transform.
std::pair<double, double> ToPixels(const std::string& transform, double h, double v) {
  // The six numbers follow the SVG matrix rule: (h, v) maps to (a h + c v + e, b h + d v + f).
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  EXPECT_EQ(std::sscanf(transform.c_str(), "matrix(%lf %lf %lf %lf %lf %lf)", &a, &b, &c, &d, &e, &f), 6);
  return {a * h + c * v + e, b * h + d * v + f};
}

TEST(SvgPictureTest, PositionsAtTheEdgesOfTheMapDrawInsideThePictureWithOneScale) {
  EntityPath path;
  path.mapName = "edge";
  // Two opposite corners of the range from -4096 to 4095.875 on every axis, and one point between
  // them.
  path.points = {{0, 0, {-4096, -4096, -4096}}, {1, 1, {4095.875f, 4095.875f, 4095.875f}}, {2, 2, {0, 4000, 0}}};
  const PictureInput input = Input("edge.dem", 7, path);
  const std::string text = Draw(input);
  const Svg svg(text);
  ASSERT_TRUE(svg.WellFormed());
  const double width = std::stod(svg.Attributes("/s:svg", "width").at(0));
  const double height = std::stod(svg.Attributes("/s:svg", "height").at(0));
  // The width stays at 1200 pixels whatever the path spans.
  EXPECT_EQ(width, 1200);
  for (const std::string view : {"top-view", "side-view"}) {
    const std::vector<std::string> transforms = svg.Attributes("//s:g[@class='" + view + "']/s:g", "transform");
    ASSERT_EQ(transforms.size(), 1u) << view;
    double a = 0, d = 0;
    // %*f skips b and c, so only the scale terms a and d are read.
    std::sscanf(transforms[0].c_str(), "matrix(%lf %*f %*f %lf", &a, &d);
    // d is the negative of a because SVG y grows downward while the game's y and z grow up.
    EXPECT_EQ(a, -d) << "one game unit is as long across as up";
    for (const PathPoint& p : path.points) {
      const auto [x, y] = ToPixels(transforms[0], p.origin[0], p.origin[view == "top-view" ? 1 : 2]);
      EXPECT_GE(x, 0);
      EXPECT_LE(x, width);
      EXPECT_GE(y, 0);
      EXPECT_LE(y, height);
    }
  }
}

TEST(SvgPictureTest, NamesWithOddBytesStayWellFormed) {
  EntityPath path = Zigzag(3);
  // The explicit length 6 keeps all six bytes, including a control byte and 0xff, which is not
  // valid UTF-8 on its own.
  path.mapName = std::string("a<&\"\x01\xff", 6);
  const PictureInput input = Input("we\"ird <name>.dem", 1, path);
  EXPECT_TRUE(Svg(Draw(input)).WellFormed());
}

TEST(SvgPictureTest, RendersWithARealSvgRenderer) {
  const EntityPath path = Zigzag(300, 12.5);
  const PictureInput input = Input("run.dem", 1, path, {{400, 0, 100, -100, 100, 0, 10, 20, 30}}, {"hall"});
  // The process id keeps the scratch directory apart from other runs of the tests.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kel-svg-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "p.svg") << Draw(input);
  // Errors go to a file, so an empty file means the renderer printed nothing. The command needs
  // rsvg-convert on the search path, or system returns non-zero.
  const std::string command = "rsvg-convert -w 1200 -o '" + (dir / "p.png").string() + "' '" +
                              (dir / "p.svg").string() + "' 2>'" + (dir / "err").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // A PNG over 1000 bytes shows that something was drawn.
  EXPECT_GT(std::filesystem::file_size(dir / "p.png"), 1000u);
  EXPECT_EQ(std::filesystem::file_size(dir / "err"), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kel::picture
