// The values of the text form: floats kept to the bit, coordinates and angles
// as the exact numbers their steps stand for, integers, quoted strings and hex
// bytes, written into a char buffer and read back from a token.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "message/protocol.h"

namespace kel::textform {

// Room the writers below need at most, so a caller can reserve it up front.
inline constexpr size_t kMaxNumberText = 24;
inline size_t QuotedRoom(size_t bytes) { return 4 * bytes + 2; }  // every byte as \xHH, two quotes
inline size_t HexRoom(size_t bytes) { return 3 * bytes; }

// Each writer puts its text at `p` and returns the end of what it wrote.
// A float in the shortest decimal that reads back to the same 32 bits; -0 as
// "-0"; "inf", "-inf"; a NaN as "nan:0x7fc00001" (its bits, sign included).
char* AppendFloat(char* p, uint32_t bits);
// steps x 0.125, exactly ("-12.375").
char* AppendCoord(char* p, int16_t steps);
// steps x 360 / 256, exactly ("358.59375").
char* AppendAngle(char* p, uint8_t steps);
// A coordinate or an angle stored in a wider encoding of protocol 999:
// sixteenths and short steps exactly, a 24-bit coordinate in the fewest
// decimals that read back to it, floats as AppendFloat.
char* AppendCoordAs(char* p, int32_t raw, msg::CoordEncoding encoding);
char* AppendAngleAs(char* p, uint32_t raw, msg::AngleEncoding encoding);
char* AppendInt(char* p, int64_t value);
char* AppendHexInt(char* p, uint32_t value);  // "0x1f"
// Quoted: printable ASCII as itself, \" and \\, \n, every other byte \xHH.
char* AppendQuoted(char* p, std::string_view bytes);
// Lower-case hex pairs separated by single spaces.
char* AppendHexBytes(char* p, std::span<const uint8_t> bytes);

// What reading a value found wrong.
enum class ValueStatus { kOk, kSyntax, kRange };

// A decimal number, "inf", "-inf" or "nan:0xHHHHHHHH"; rounds to the nearest
// float (a tiny one to a denormal or a signed zero). A number that rounds
// past the largest float is out of range.
ValueStatus ParseFloat(std::string_view text, uint32_t* bits);
// A number of degrees or units truncated toward zero to a whole step as the
// field writers do. Coordinates must fit a 16-bit step (-4096 to 4095.875);
// angles may be from -360 to below 720 degrees and wrap into a byte.
ValueStatus ParseCoord(std::string_view text, int16_t* steps);
ValueStatus ParseAngle(std::string_view text, uint8_t* steps);
// The same in any encoding; the wider ones round to the nearest step, as
// their writers do, and must fit the stored width.
ValueStatus ParseCoordAs(std::string_view text, msg::CoordEncoding encoding, int32_t* raw);
ValueStatus ParseAngleAs(std::string_view text, msg::AngleEncoding encoding, uint32_t* raw);
// Decimal with an optional '-', or hex after "0x"; must lie in [min, max].
ValueStatus ParseInt(std::string_view text, int64_t min, int64_t max, int64_t* value);

// Two hex digits, either case.
bool ParseHexPair(std::string_view text, uint8_t* byte);

// Reads a quoted string starting at the opening quote `p[0]`. On success
// appends the bytes to `out`, sets `*stop` just after the closing quote and
// returns an empty string; otherwise returns what is wrong with `*stop` at it.
// A zero byte (\x00) is refused unless `allowZero` (a header line may hold
// one; a message's string ends at it).
std::string ParseQuoted(const char* p, const char* end, std::string* out, const char** stop, bool allowZero = false);

}  // namespace kel::textform
