/*
 * Tests DemoInputProblem, which looks at the start of a file and returns "" for what looks like a
 * demo, or else a sentence saying what the file is instead. It also tests InputName, which takes a
 * plain file name unchanged as both its path and its name.
 */
#include "command/inputs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace kel::command {
namespace {

constexpr char kTextForm[] = "this is kel's text form; kel --build makes a demo of it";
constexpr char kNoLineFeed[] = "not a demo: no line feed in its first 16 bytes";

TEST(InputsTest, WhatIsNotADemoIsNamed) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string problem;
  };
  // A demo's header line must end with a line feed within its first 16 bytes. The text form is
  // told apart by its first line that is neither blank nor a '#' comment: that line starts with
  // header and a space or tab. A bare header line is a demo's header.
  const Case cases[] = {
      {"a demo", std::string("-1\n\x00\x00\x00\x00", 7), ""},
      {"a header line of 16 bytes", "123456789012345\n", ""},
      {"an empty file", "", "not a demo: the file is empty"},
      {"no line feed in 16 bytes", std::string(40, 'a'), kNoLineFeed},
      {"a line feed after 16 bytes", "1234567890123456\n", kNoLineFeed},
      {"the text form", "header \"-1\\n\"\nblock 0 0 0 0\n", kTextForm},
      {"the text form after comments", "# notes\n\n  # more\r\n\theader\t\"-1\\n\"\n", kTextForm},
      {"a demo whose header line starts with the word", "header\n", ""},
      {"a text that is not the text form", "headers of another kind\n", kNoLineFeed},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream("in", std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(DemoInputProblem("in"), c.problem);
  }
  EXPECT_EQ(DemoInputProblem("missing"), "No such file or directory");
  EXPECT_EQ(DemoInputProblem("."), "is a directory");
}

TEST(InputsTest, AFileNameIsTakenAsItIs) {
  std::ostringstream out, err;
  const Console console{out, err, false};
  InputName name;
  ASSERT_TRUE(name.Take(console, "x.dem"));
  EXPECT_EQ(name.Path(), "x.dem");
  EXPECT_EQ(name.Name(), "x.dem");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kel::command
