/*
 * Checks the SHA-256 functions against fixed digests, and checks that the report command's page
 * names its inline script in the content policy by that script's base64 digest. The first test
 * compares lowercase hex renderings. The second runs the whole report command in a scratch
 * directory and hashes the script it cuts out of the page.
 */
#include "events/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "command_support.h"
#include "events/events_command.h"
#include "events_support.h"
#include "scratch_dir.h"

namespace kel::events {
namespace {

// Renders a digest as 64 lowercase hex digits, high nibble first, so byte 0xBA becomes "ba".
std::string Hex(const std::array<uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const uint8_t b : digest) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// Known digests, with lengths on each side of where the padding takes a
// second chunk (55, 56, 64 bytes).
TEST(Sha256Test, KnownDigests) {
  const struct {
    std::string text, hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& c : cases) {
    // Labels a failure with the input's length, since the long inputs are not readable in a
    // message.
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(Hex(Sha256(c.text)), c.hex);
  }
  // A 32-byte digest in base64 takes 44 characters, with one '=' of padding.
  EXPECT_EQ(Sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

// The content policy names the script the page holds, byte for byte: a
// browser runs it only then.
TEST(Sha256Test, ThePolicyNamesThePagesScript) {
  test::ScratchDir dir;
  test::WriteFile("every.dem", test::EveryEventDemo().DemoBytes());
  ASSERT_EQ(test::RunCommand(&ReportMain, {"every.dem"}).code, 0);
  const std::string page = test::ReadText("every.html");
  const std::string open = "</script>\n<script>";
  // The script checked is the one opened right after an earlier script closes; its text runs from
  // the end of that marker to the next closing tag.
  const size_t start = page.find(open);
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("</script>", start + open.size());
  ASSERT_NE(end, std::string::npos);
  const std::string script = page.substr(start + open.size(), end - start - open.size());
  // Guards against cutting out an empty gap instead of the real script.
  EXPECT_GT(script.size(), 1000u);
  EXPECT_NE(page.find("script-src 'sha256-" + Sha256Base64(script) + "'\">"), std::string::npos);
}

}  // namespace
}  // namespace kel::events
