// Report pages in a real browser, headless: they load without a complaint,
// the timeline holds one mark per event, and text from a demo never runs as
// script. Skipped where no browser is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_support.h"
#include "events/events_command.h"
#include "events_support.h"
#include "run_shell.h"
#include "scratch_dir.h"

namespace kel::events {
namespace {

std::string Browser() {
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    test::Outcome found = test::RunShell(std::string("command -v ") + name + " 2>/dev/null");
    while (!found.out.empty() && found.out.back() == '\n') found.out.pop_back();
    if (found.status == 0 && !found.out.empty()) return found.out;
  }
  return "";
}

struct Loaded {
  int status = -1;
  std::string dom;      // the document after loading, as the browser serialises it
  std::string console;  // the page's console lines: script errors, refused loads
};

// Loads `page` (a path in the current directory) and keeps its DOM, or takes
// a screenshot of it `width` pixels wide when `screenshot` names a file.
Loaded Load(const std::string& browser, const std::string& page, const std::string& screenshot = "", int width = 0) {
  const std::string url = "file://" + std::filesystem::current_path().string() + "/" + page;
  std::string command = "timeout 30 '" + browser +
                        "' --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=browser-profile "
                        "--enable-logging=stderr --v=0 ";
  command += screenshot.empty() ? "--dump-dom "
                                : "--window-size=" + std::to_string(width) + ",1600 --screenshot=" + screenshot + " ";
  command += "'" + url + "' 2>browser.log";
  Loaded r;
  const test::Outcome o = test::RunShell(command);
  r.status = o.status;
  r.dom = o.out;
  const std::string log = test::ReadText("browser.log");
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find(":CONSOLE") != std::string::npos) r.console += line + "\n";
  }
  return r;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The width a PNG file states in its header.
uint32_t PngWidth(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return 0;
  uint32_t w = 0;
  for (size_t k = 16; k < 20; ++k) w = (w << 8) | static_cast<uint8_t>(png[k]);
  return w;
}

TEST(BrowserTest, SamplePageLoadsWithOneMarkPerEvent) {
  const std::string browser = Browser();
  if (browser.empty()) GTEST_SKIP() << "no chromium, chromium-browser or google-chrome found: the report is not loaded";
  test::ScratchDir dir;
  ASSERT_EQ(test::RunShell(std::string(KEL_BINARY) + " --report " + KEL_SAMPLE_DEM + " sample.html").status, 0);
  const test::Outcome events = test::RunShell(std::string(KEL_BINARY) + " --events " + KEL_SAMPLE_DEM);
  ASSERT_EQ(events.status, 0);
  const size_t eventCount = Count(events.out, "\n");
  ASSERT_GT(eventCount, 0u);

  const Loaded page = Load(browser, "sample.html");
  ASSERT_EQ(page.status, 0);
  EXPECT_EQ(page.console, "");
  EXPECT_NE(page.dom.find("<footer class=\"legend\" id=\"end\">"), std::string::npos);  // read to its end
  EXPECT_EQ(Count(page.dom, "<circle class=\"mark t-"), eventCount);
  EXPECT_EQ(Count(page.dom, "<tr id=\"e"), eventCount);

  // At a phone's width the page still draws, no wider than the screen.
  const Loaded phone = Load(browser, "sample.html", "phone.png", 390);
  ASSERT_EQ(phone.status, 0);
  EXPECT_EQ(phone.console, "");
  EXPECT_EQ(PngWidth(test::ReadText("phone.png")), 390u);
}

TEST(BrowserTest, TextFromTheDemoRunsNoScript) {
  const std::string browser = Browser();
  if (browser.empty()) GTEST_SKIP() << "no chromium, chromium-browser or google-chrome found: the report is not loaded";
  test::ScratchDir dir;
  // Each, if it ran, would mark the page's body.
  const std::string script = "<script>alert(1)</script><script>document.body.setAttribute('data-ran','print')</script>";
  test::TinyDemo demo = test::EveryEventDemo(script);
  demo.AddBlock({0, 0, 0}, {test::UpdateName(5, "<img src=x onerror=\"document.body.setAttribute('data-ran','img')\">"),
                            test::CenterPrint("<svg onload=\"document.body.setAttribute('data-ran','svg')\">")});
  test::WriteFile("hostile.dem", demo.DemoBytes());
  ASSERT_EQ(test::RunCommand(&ReportMain, {"hostile.dem"}).code, 0);

  const Loaded page = Load(browser, "hostile.html");
  ASSERT_EQ(page.status, 0);
  EXPECT_EQ(page.console, "");  // a script refused by the page's policy would show here
  EXPECT_EQ(page.dom.find("data-ran=\""), std::string::npos);
  EXPECT_EQ(Count(page.dom, "<script"), 2u);  // the editor's data and code, no other
  EXPECT_NE(page.dom.find("<div class=\"editor\" id=\"editor-1\">"), std::string::npos);  // the editor ran
  EXPECT_NE(page.dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.dom.find("&lt;img src=x onerror="), std::string::npos);
}

}  // namespace
}  // namespace kel::events
