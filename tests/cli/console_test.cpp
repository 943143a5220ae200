// A terminal gets the four accented letters in UTF-8 and a demo's control bytes shown as letters.
#include "cli/console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kel::cli {
namespace {

TEST(Utf8ConsoleTest, TranslatesTheFourLetters) {
  std::ostringstream sink;
  TerminalBuf buf(sink.rdbuf(), {true, false});
  std::ostream out(&buf);
  out << "Posici"
         "\xA2"
         "n 20.\n"
      << "c"
         "\xA0"
         "mara "
         "\xA1"
         " "
         "\xA4"
         " \xA3";
  out.flush();
  EXPECT_EQ(sink.str(), "Posici\xC3\xB3n 20.\nc\xC3\xA1mara \xC3\xAD \xC3\xB1 \xA3");
}

TEST(TerminalConsoleTest, ShowsADemosControlBytesAsLetters) {
  // A title that would clear the screen, set the window title and write the
  // clipboard (OSC 52), and a bell; the listing's own line ends stay.
  const std::string hostile = "Mapa: \x1B[2J\x1B]0;owned\x07\x1B]52;c;aGk=\x07\x7F\nBlock 3\r\tok\n";
  struct Case {
    TerminalShows shows;
    std::string expected;
  };
  const std::string escaped =
      "Mapa: \xE2\x86\x90[2J\xE2\x86\x90]0;owned\xE2\x80\xA2\xE2\x86\x90]52;c;aGk=\xE2\x80\xA2\xE2\x8C\x82\nBlock "
      "3\r\tok\n";
  const Case cases[] = {
      {{false, false}, hostile},  // a pipe or a file: the exact bytes
      {{false, true}, escaped},
      {{true, true}, escaped},  // the glyphs' bytes are not taken for letters again
  };
  for (const Case& c : cases) {
    std::ostringstream sink;
    TerminalBuf buf(sink.rdbuf(), c.shows);
    std::ostream out(&buf);
    out << hostile;
    out.flush();
    EXPECT_EQ(sink.str(), c.expected);
  }
}

}  // namespace
}  // namespace kel::cli
