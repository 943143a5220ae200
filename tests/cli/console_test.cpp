// The UTF-8 console turns exactly the four accented letters into UTF-8.
#include "cli/console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kel::cli {
namespace {

TEST(Utf8ConsoleTest, TranslatesTheFourLetters) {
  std::ostringstream sink;
  Utf8ConsoleBuf buf(sink.rdbuf());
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

}  // namespace
}  // namespace kel::cli
