#include "events/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "command_support.h"
#include "events/events_command.h"
#include "events_support.h"
#include "scratch_dir.h"

namespace kel::events {
namespace {

using test::RunCommand;
using test::TinyDemo;

constexpr char kUsage[] = "kel --report DEMO.dem [OUT.html] [--regions FILE.cam] [--force]";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(ReportTest, EveryEventHasOneMarkAndOneRow) {
  test::ScratchDir dir;
  const std::string demo = test::WriteFile(dir.File("every.dem"), test::EveryEventDemo().DemoBytes());
  const test::CommandResult r = RunCommand(&ReportMain, {demo}, kUsage);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, dir.File("every.html") + ": 2 levels, 20 events\n");
  const std::string page = test::ReadText(dir.File("every.html"));
  EXPECT_EQ(Count(page, "<circle class=\"mark "), 20u);
  EXPECT_EQ(Count(page, "<tr id=\"e"), 20u);
  EXPECT_EQ(Count(page, "<circle class=\"mark t-kill\""), 2u);
  // Both levels' facts, the first level's path and players.
  EXPECT_EQ(Count(page, "<h2>Level "), 2u);
  EXPECT_EQ(Count(page, "<svg "), 2u);  // the timeline and one path: the second level has no positions
  EXPECT_NE(page.find("<td>beta</td>"), std::string::npos);
  EXPECT_NE(page.find("no region file for this map in the demo's folder"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

// Every text from the demo is escaped, and nothing in the page refers to
// another file or the network.
TEST(ReportTest, GameTextIsEscapedAndThePageStandsAlone) {
  test::ScratchDir dir;
  const std::string hostile = "<script>alert(1)</script><img src=x onerror='alert(2)'>\"&";
  TinyDemo demo = test::EveryEventDemo(hostile);
  demo.AddBlock({0, 0, 0},
                {test::ServerInfo(15, 1, 0, "<b>title</b>", {"maps/<i>.bsp"}, {}),
                 test::UpdateName(2, "</td><script>x()</script>"), test::SignonNum(3), test::UpdateFrags(2, 7)});
  const std::string path = test::WriteFile(dir.File("hostile.dem"), demo.DemoBytes());
  ASSERT_EQ(RunCommand(&ReportMain, {path, "page.html"}, kUsage).code, 0);
  const std::string page = test::ReadText("page.html");
  // Two script elements, the editor's data and its code; no "<" in the data,
  // so nothing from the demo can close it.
  EXPECT_EQ(Count(page, "<script"), 2u);
  const std::string dataStart = "<script type=\"application/json\" id=\"kel-data\">";
  const size_t data = page.find(dataStart);
  ASSERT_NE(data, std::string::npos);
  const size_t dataEnd = page.find("</script>", data);
  const std::string json = page.substr(data + dataStart.size(), dataEnd - data - dataStart.size());
  EXPECT_EQ(json.find_first_of("<>&"), std::string::npos);
  EXPECT_EQ(page.compare(dataEnd, 18, "</script>\n<script>"), 0);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=&#39;alert(2)&#39;&gt;\\&quot;&amp;"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;"), std::string::npos);
  // The SVG name space is a name, never fetched.
  const std::string svgSpace = "xmlns=\"http://www.w3.org/2000/svg\"";
  std::string fetched = page;
  for (size_t at; (at = fetched.find(svgSpace)) != std::string::npos;) fetched.erase(at, svgSpace.size());
  for (const char* outside : {"http:", "https:", "src=\"", "url(", "@import", "<link"}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(fetched.find(outside), std::string::npos);
  }
}

TEST(ReportTest, RegionFileBesideTheDemoIsDrawn) {
  test::ScratchDir dir;
  std::filesystem::create_directory("demos");
  test::WriteFile("demos/every.dem", test::EveryEventDemo().DemoBytes());
  const std::string regions = "arena 1\nhall 100 -100 100 -100 100 0 0 0 50\n";
  test::WriteFile("demos/arena.cam", test::Bytes(regions.begin(), regions.end()));
  const test::CommandResult r = RunCommand(&ReportMain, {"demos/every.dem"}, kUsage);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string page = test::ReadText("demos/every.html");
  EXPECT_EQ(Count(page, "<rect class=\"region\""), 2u);  // top and side views
  EXPECT_NE(page.find("regions of arena.cam"), std::string::npos);
  // The editor gets the regions and the reader's rules from the program.
  EXPECT_NE(page.find("\"file\":\"arena.cam\",\"title\":\"arena\",\"regionFile\":\"arena.cam\",\"regions\":[{\"label\":"
                      "\"hall\",\"values\":[100,-100,100,-100,100,0,0,0,50]}]"),
            std::string::npos);
  EXPECT_NE(page.find("\"rules\":{\"spaces\":\" \\t\\n\\u000b\\f\\r\",\"least\":-2147483648,\"most\":2147483647,"
                      "\"leastRegions\":1,\"fields\":[\"xmax\",\"xmin\",\"ymax\",\"ymin\",\"zmax\",\"zmin\",\"camx\","
                      "\"camy\",\"camz\"]}"),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"editor\" id=\"editor-1\" hidden></div>"), std::string::npos);
}

// --regions names the file for every level; a label that would close the
// data's script element is escaped there and shown as text in the picture.
TEST(ReportTest, ARegionFileGivenStandsForEveryLevel) {
  test::ScratchDir dir;
  test::WriteFile("every.dem", test::EveryEventDemo().DemoBytes());
  const std::string regions =
      "x 2\n</script><script>alert(1)</script> 1 -1 1 -1 1 -1 0 0 9\nb&c 5 -5 5 -5 5 -5 0 0 9 extra\n";
  test::WriteFile("mine.cam", test::Bytes(regions.begin(), regions.end()));
  const test::CommandResult r = RunCommand(&ReportMain, {"every.dem", "--regions", "mine.cam"}, kUsage);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = test::ReadText("every.html");
  EXPECT_NE(page.find("regions of mine.cam: 2 boxes"), std::string::npos);
  EXPECT_NE(page.find("\"regionFile\":\"mine.cam\",\"regions\":[{\"label\":\"\\u003c/script\\u003e\\u003cscript\\u003e"
                      "alert(1)\\u003c/script\\u003e\""),
            std::string::npos);
  EXPECT_NE(page.find("{\"label\":\"b\\u0026c\",\"values\":[5,-5,5,-5,5,-5,0,0,9]}"), std::string::npos);
  EXPECT_EQ(Count(page, "<script"), 2u);
}

struct OutputCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string err;
  std::string pageAfter;  // what page.html holds afterwards ("old" when kept)
};

TEST(ReportTest, OutputFollowsTheLongCommands) {
  test::ScratchDir dir;
  test::WriteFile("every.dem", test::EveryEventDemo().DemoBytes());
  const OutputCase cases[] = {
      {"kept without --force",
       {"every.dem", "page.html"},
       1,
       "kel: page.html: already exists (--force replaces it)\n",
       "old"},
      {"replaced with --force", {"every.dem", "page.html", "--force"}, 0, "", "new"},
      {"never the demo",
       {"every.dem", "every.dem", "--force"},
       1,
       "kel: every.dem: is also an input; give another output name\n",
       "old"},
      {"missing demo",
       {"missing.dem", "page.html", "--force"},
       1,
       "kel: missing.dem: No such file or directory\n",
       "old"},
      {"no demo",
       {},
       2,
       "kel --report: DEMO is required\nusage: kel --report DEMO.dem [OUT.html] [--regions FILE.cam] [--force]\n",
       "old"},
      {"region file as the page",
       {"every.dem", "page.html", "--force", "--regions", "page.html"},
       1,
       "kel: page.html: is also an input; give another output name\n",
       "old"},
      {"missing region file",
       {"every.dem", "page.html", "--force", "--regions", "none.cam"},
       1,
       "kel: none.cam: cannot be read as a region file\n",
       "old"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile("page.html", test::Bytes{'o', 'l', 'd'});
    const test::CommandResult r = RunCommand(&ReportMain, c.args, kUsage);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    const std::string after = test::ReadText("page.html");
    EXPECT_EQ(after == "old" ? "old" : "new", c.pageAfter);
  }
  EXPECT_EQ(test::ReadText("every.dem").size(), test::EveryEventDemo().DemoBytes().size());
}

// A path of `n` points `apart` seconds apart, moving `speed` units a point along x.
std::vector<picture::PathPoint> Line(size_t n, float speed, double apart = 0.1) {
  std::vector<picture::PathPoint> points;
  for (size_t i = 0; i < n; ++i)
    points.push_back({static_cast<double>(i) * apart, static_cast<int32_t>(i), {static_cast<float>(i) * speed, 0, 0}});
  return points;
}

TEST(ThinPathTest, KeepsWhatThePictureShows) {
  // Standing still: the first and last points and the first of each ten seconds.
  const std::vector<picture::PathPoint> still = ThinPath(Line(1000, 0));
  ASSERT_EQ(still.size(), 11u);
  for (size_t k = 1; k + 1 < still.size(); ++k) EXPECT_EQ(still[k].time, 10.0 * static_cast<double>(k));
  EXPECT_EQ(still.back().block, 999);

  // 1000 units wide on 1000 pixels: a point every two units is kept.
  const std::vector<picture::PathPoint> slow = ThinPath(Line(1001, 1), 1000);
  EXPECT_EQ(slow.size(), 501u);
  for (size_t k = 1; k < slow.size(); ++k) EXPECT_GE(slow[k].origin[0] - slow[k - 1].origin[0], 1.0f);

  // Too many points for the limit: the spacing grows until they fit.
  const std::vector<picture::PathPoint> capped = ThinPath(Line(100001, 1, 1e-5), 1000000, 300);
  EXPECT_LE(capped.size(), 300u);
  EXPECT_GE(capped.size(), 150u);
  EXPECT_EQ(capped.front().block, 0);
  EXPECT_EQ(capped.back().block, 100000);

  EXPECT_EQ(ThinPath(Line(2, 5)).size(), 2u);
  EXPECT_TRUE(ThinPath({}).empty());
}

// An hour of play at 20 blocks a second, the player always moving, stays
// well under 2 MB of page.
TEST(ReportTest, AnHourOfPlayMakesASmallPage) {
  test::ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0},
                {test::ServerInfo(15, 1, 0, "Long", {"maps/long.bsp"}, {}), test::SetView(1), test::SignonNum(3)});
  for (int k = 0; k < 3600 * 20; ++k) {
    const double angle = k * 0.01;
    std::vector<test::Bytes> messages = {
        test::Time(static_cast<float>(k) / 20),
        test::PlayerAt(static_cast<float>(1500 * std::cos(angle) + k % 7), static_cast<float>(1500 * std::sin(angle)),
                       static_cast<float>(k % 300))};
    if (k % 600 == 0) messages.push_back(test::KilledMonster());
    demo.AddBlock(std::vector<float>{0, 0, 0}, messages);
  }
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  test::WriteFile("long.dem", demo.DemoBytes());
  ASSERT_EQ(RunCommand(&ReportMain, {"long.dem"}, kUsage).code, 0);
  EXPECT_LT(std::filesystem::file_size("long.html"), 2u << 20);
  // The walk holds the path thinned once it is long, every position counted.
  DemoFacts facts;
  std::string error;
  ASSERT_TRUE(ReadDemoEvents(
      "long.dem", true, [](const Event&) {}, &facts, &error))
      << error;
  ASSERT_EQ(facts.paths.size(), 1u);
  EXPECT_EQ(facts.paths[0].positions, 72000u);
  EXPECT_LT(facts.paths[0].path.points.size(), 65536u);
  EXPECT_NE(test::ReadText("long.html").find("72000 positions, "), std::string::npos);
}

}  // namespace
}  // namespace kel::events

namespace kel::events {
namespace {

// The `<title>` counts of the timeline's stretches of one lane, summed.
size_t StretchCounts(const std::string& page, const std::string& type, const std::string& noun) {
  size_t sum = 0;
  const std::string rect = "<rect class=\"count t-" + type + "\"";
  for (size_t at = page.find(rect); at != std::string::npos; at = page.find(rect, at + 1)) {
    const size_t title = page.find("<title>", at) + 7;
    const size_t space = page.find(' ', title);
    EXPECT_EQ(page.compare(space + 1, noun.size(), noun), 0);
    sum += std::stoul(page.substr(title, space - title));
  }
  return sum;
}

// A flood of events (4 blocks of 63,990 KILLEDMONSTER bytes) makes a page
// of a bounded size: the kills are counted per stretch of the timeline, the
// table shows its first rows and how many more of each kind.
TEST(ReportTest, AFloodIsGroupedOnASmallPage) {
  test::ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {test::ServerInfo(15, 1, 0, "F", {"maps/f.bsp"}, {}), test::SignonNum(3)});
  for (int k = 0; k < 4; ++k) {
    demo.AddBlock(std::vector<float>{0, 0, 0}, {test::Time(static_cast<float>(k * 60)), test::Bytes(63990, 0x1B)});
    demo.AddBlock(std::vector<float>{0, 0, 0}, {test::PrintMsg(std::string(20000, '<') + "\n")});
  }
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  test::WriteFile(dir.File("flood.dem"), demo.DemoBytes());
  const test::CommandResult r = RunCommand(&ReportMain, {dir.File("flood.dem")}, kUsage);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, dir.File("flood.html") + ": 1 level, 255966 events\n");
  const std::string page = test::ReadText(dir.File("flood.html"));
  EXPECT_LT(page.size(), size_t{1} << 20);
  EXPECT_NE(page.find("<tr><th>events</th><td>255966</td></tr>"), std::string::npos);
  EXPECT_EQ(Count(page, "<tr id=\"e"), EventDigest::kMostRows);
  EXPECT_NE(page.find("<tr id=\"more\"><td colspan=\"5\">254966 more events: 1 end, 254961 kill, 4 print</td></tr>"),
            std::string::npos);
  EXPECT_EQ(StretchCounts(page, "kill", "kills, "), 255960u);
  EXPECT_EQ(Count(page, "<circle class=\"mark t-kill\""), 0u);
  EXPECT_EQ(Count(page, "<circle class=\"mark t-print\""), 4u);  // the prints' lane is marked one by one
  EXPECT_EQ(Count(page, "<circle class=\"mark t-level\""), 1u);
  // A print of 20,000 bytes is cut short on the page, still escaped.
  EXPECT_EQ(page.find(std::string(EventDigest::kMostText, '<')), std::string::npos);
  EXPECT_EQ(page.find("<<"), std::string::npos);
}

// Float coordinates (protocol 999, flags 0x10) far apart, beyond what a
// float's difference holds, and not numbers at all, on a clock of ten
// seconds a block: the page is written, every number on it finite, the path
// thinned to its limit.
TEST(ReportTest, FarAndBrokenFloatCoordinatesStayFinite) {
  test::ScratchDir dir;
  TinyDemo demo;
  demo.AddBlock({0, 0, 0}, {test::WideServerInfo(0x10, "wide"), test::SignonNum(3)});
  const float far = 3e38f, inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int k = 0; k < 4200; ++k) {
    float x = static_cast<float>(k % 97) * 16, y = static_cast<float>(k % 13) * 8;
    if (k == 1000) x = far;
    if (k == 3000) x = -far;
    if (k == 2000) y = inf;
    if (k == 2500) x = nan;
    demo.AddBlock(std::vector<float>{0, 0, 0},
                  {test::Time(static_cast<float>(k) * 10), test::PlayerAtFloat(x, y, static_cast<float>(k % 5)),
                   test::DamageFloat(1, 2, x, y, nan)});
  }
  demo.AddBlock({0, 0, 0}, {test::Disconnect()});
  test::WriteFile(dir.File("wide.dem"), demo.DemoBytes());
  const test::CommandResult r = RunCommand(&ReportMain, {dir.File("wide.dem")}, kUsage);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = test::ReadText(dir.File("wide.html"));
  const size_t picture = page.find("<figure class=\"path\">");
  ASSERT_NE(picture, std::string::npos);
  const std::string svg = page.substr(picture, page.find("</figure>", picture) - picture);
  for (const char* word : {"nan", "inf", "e+308"}) EXPECT_EQ(svg.find(word), std::string::npos) << word;
  const size_t drawn = page.find("from above and from the side: 4200 positions, ");
  ASSERT_NE(drawn, std::string::npos);
  EXPECT_LE(std::stoul(page.substr(drawn + 47)), 4000u);
  // The level names its flags word as --info does.
  EXPECT_NE(page.find("<td>protocol 999 (flags 0x10), max clients"), std::string::npos);
  // The editor's path is JSON: each float in its shortest form, never a
  // word JSON.parse refuses.
  const size_t data = page.find("<script type=\"application/json\" id=\"kel-data\">");
  ASSERT_NE(data, std::string::npos);
  const std::string json = page.substr(data, page.find("</script>", data) - data);
  for (const char* word : {"nan", "inf", "NaN", "Infinity"}) EXPECT_EQ(json.find(word), std::string::npos) << word;
  EXPECT_NE(json.find(",3e+38,"), std::string::npos);
  EXPECT_NE(json.find(",-3e+38,"), std::string::npos);
  EXPECT_NE(json.find("\"path\":[0.000,0,0,0,100.000,160,80,0,"), std::string::npos);

  const std::vector<picture::PathPoint> points = {
      {0, 0, {-far, 0, 0}}, {1, 1, {0, 0, 0}}, {2, 2, {far, 0, 0}}, {3, 3, {nan, 0, 0}}, {4, 4, {inf, 0, 0}}};
  EXPECT_LE(ThinPath(points, 1080, 2).size(), points.size());
}

}  // namespace
}  // namespace kel::events
