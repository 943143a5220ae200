#include "textform/value_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kel::textform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint32_t kExponentBits = 0x7F800000u;
constexpr uint32_t kFractionBits = 0x007FFFFFu;

// Two decimal digits of `v` (below 100).
char* AppendPair(char* p, uint32_t v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::memcpy(p, kPairs + 2 * v, 2);
  return p + 2;
}

// `v` (below 10000) in decimal.
char* AppendBelow10000(char* p, uint32_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) return AppendPair(p, v);
  if (v < 1000) {
    *p++ = static_cast<char>('0' + v / 100);
    return AppendPair(p, v % 100);
  }
  return AppendPair(AppendPair(p, v / 100), v % 100);
}

char* AppendText(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// The digits after the point of `numerator / denominator` (a power of ten),
// without trailing zeros; nothing when it is zero.
char* AppendFraction(char* p, uint64_t numerator, uint64_t denominator) {
  if (numerator == 0) return p;
  *p++ = '.';
  while (numerator != 0) {
    denominator /= 10;
    *p++ = static_cast<char>('0' + numerator / denominator);
    numerator %= denominator;
  }
  return p;
}

// A 24-bit coordinate's parts from a value: the whole part below it and the
// nearest 255th. A fraction of 255 stays in the fraction: whole w with 255
// and w + 1 with 0 are the same number stored two ways, and only a value
// below w + 1 ("0.999") reads as the first, so both come back as stored.
bool SplitCoord24(double v, int32_t* raw) {
  if (!(v > -32769.0 && v < 32768.0)) return false;
  const double whole = std::floor(v);
  const double fraction = std::round((v - whole) * msg::CoordStepsPerUnit(msg::CoordEncoding::k24));
  if (whole < INT16_MIN || whole > INT16_MAX) return false;
  *raw = static_cast<int32_t>(whole) * 256 + static_cast<int32_t>(fraction);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal number as from_chars reads it, without its spellings of
// infinities and NaNs and without a leading '+'.
ValueStatus ParseDecimalFloat(std::string_view text, float* value) {
  if (text.empty()) return ValueStatus::kSyntax;
  const char* first = text.data();
  const char* last = first + text.size();
  const char lead = first[0] == '-' && text.size() > 1 ? first[1] : first[0];
  if (!(lead >= '0' && lead <= '9') && lead != '.') return ValueStatus::kSyntax;
  const auto [end, ec] = std::from_chars(first, last, *value);
  if (end != last) return ValueStatus::kSyntax;
  if (ec == std::errc::result_out_of_range) {
    // from_chars gives no value for a number that rounds to zero or past
    // the largest float; strtof (the program keeps the C numeric locale)
    // rounds both, so only the second is out of range.
    const float rounded = std::strtof(std::string(text).c_str(), nullptr);
    if (std::isinf(rounded)) return ValueStatus::kRange;
    *value = rounded;
    return ValueStatus::kOk;
  }
  if (ec != std::errc()) return ValueStatus::kSyntax;
  return ValueStatus::kOk;
}

// A plain decimal "-123.456" read exactly as an integer count of
// 10^-digits units (digits <= 5); false for anything else (exponents, long
// numbers), which then takes the general path.
bool ExactDecimal(std::string_view text, int digits, int64_t* units) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  int64_t whole = 0;
  size_t intDigits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++intDigits) {
    if (intDigits == 9) return false;
    whole = whole * 10 + (text[i] - '0');
  }
  int64_t fraction = 0;
  int fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fractionDigits) {
      if (fractionDigits == digits) return false;
      fraction = fraction * 10 + (text[i] - '0');
    }
    if (fractionDigits == 0) return false;
  }
  if (i != text.size() || intDigits == 0) return false;
  for (int k = fractionDigits; k < digits; ++k) fraction *= 10;
  int64_t scale = 1;
  for (int k = 0; k < digits; ++k) scale *= 10;
  *units = (whole * scale + fraction) * (negative ? -1 : 1);
  return true;
}

// Truncation toward zero of a step count; out-of-range values come back
// outside any field's range.
int64_t TruncateSteps(double v) {
  if (!(v > -1.0e15 && v < 1.0e15)) return INT64_MAX;
  return static_cast<int64_t>(v);
}

}  // namespace

char* AppendFloat(char* p, uint32_t bits) {
  if ((bits & kExponentBits) == kExponentBits) {
    if ((bits & kFractionBits) == 0) return AppendText(p, (bits >> 31) ? "-inf" : "inf");
    p = AppendText(p, "nan:0x");
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = kHexDigits[(bits >> shift) & 0xF];
    return p;
  }
  return std::to_chars(p, p + kMaxNumberText, std::bit_cast<float>(bits)).ptr;
}

char* AppendCoord(char* p, int16_t steps) {
  // The eighths padded to four chars, copied whole (the caller's room covers
  // them) and counted by their length.
  static constexpr char kEighths[8][4] = {{},         {'.', '1', '2', '5'}, {'.', '2', '5'}, {'.', '3', '7', '5'},
                                          {'.', '5'}, {'.', '6', '2', '5'}, {'.', '7', '5'}, {'.', '8', '7', '5'}};
  static constexpr uint8_t kEighthsSize[8] = {0, 4, 3, 4, 2, 4, 3, 4};
  const int32_t s = steps;
  const uint32_t magnitude = static_cast<uint32_t>(s < 0 ? -s : s);
  if (s < 0) *p++ = '-';
  p = AppendBelow10000(p, magnitude / 8);  // at most 4096
  std::memcpy(p, kEighths[magnitude % 8], 4);
  return p + kEighthsSize[magnitude % 8];
}

char* AppendCoordAs(char* p, int32_t raw, msg::CoordEncoding encoding) {
  switch (encoding) {
    case msg::CoordEncoding::k16:
      return AppendCoord(p, static_cast<int16_t>(raw));
    case msg::CoordEncoding::k32: {
      const int64_t r = raw;
      const auto magnitude = static_cast<uint64_t>(r < 0 ? -r : r);
      if (r < 0) *p++ = '-';
      p = std::to_chars(p, p + kMaxNumberText, magnitude / 16).ptr;
      return AppendFraction(p, magnitude % 16 * 625, 10000);
    }
    case msg::CoordEncoding::k24: {
      // Decimals are tried from a point just below a fraction of 255, whose
      // exact value (the next whole number) would read back as fraction 0.
      const int32_t fraction = raw & 0xFF;
      const double v = static_cast<double>(raw >> 8) + (fraction == 255 ? 254.75 : fraction) / 255.0;
      for (int digits = 0;; ++digits) {
        char* end = std::to_chars(p, p + kMaxNumberText, v, std::chars_format::fixed, digits).ptr;
        int32_t back = 0;
        if (digits == 6 ||
            (ParseCoordAs({p, static_cast<size_t>(end - p)}, encoding, &back) == ValueStatus::kOk && back == raw))
          return end;
      }
    }
    case msg::CoordEncoding::kFloat:
      return AppendFloat(p, static_cast<uint32_t>(raw));
  }
  return p;
}

char* AppendAngleAs(char* p, uint32_t raw, msg::AngleEncoding encoding) {
  switch (encoding) {
    case msg::AngleEncoding::k8:
      return AppendAngle(p, static_cast<uint8_t>(raw));
    case msg::AngleEncoding::k16: {
      // x 360 / 65536 = x 45 / 8192, and an 8192nd is 5^13 / 10^13.
      const uint64_t total = uint64_t{raw & 0xFFFFu} * 45;
      p = std::to_chars(p, p + kMaxNumberText, total / 8192).ptr;
      return AppendFraction(p, total % 8192 * 1220703125ull, 10000000000000ull);
    }
    case msg::AngleEncoding::kFloat:
      return AppendFloat(p, raw);
  }
  return p;
}

char* AppendAngle(char* p, uint8_t steps) {
  // Every byte's text, made once: x 360 / 256 = x 45 / 32, and a
  // thirty-second is 3125 hundred-thousandths.
  struct AngleText {
    char text[12];
    uint8_t size;
  };
  static const auto* table = [] {
    auto* t = new std::array<AngleText, 256>();
    for (uint32_t b = 0; b < 256; ++b) {
      AngleText& a = (*t)[b];
      const uint32_t v = b * 45;
      char* end = std::to_chars(a.text, a.text + sizeof a.text, v / 32).ptr;
      end = AppendFraction(end, (v % 32) * 3125, 100000);
      a.size = static_cast<uint8_t>(end - a.text);
    }
    return t;
  }();
  const AngleText& a = (*table)[steps];
  std::memcpy(p, a.text, sizeof a.text);  // the room a caller reserves covers the whole entry
  return p + a.size;
}

char* AppendInt(char* p, int64_t value) {
  if (value >= 0 && value < 10000) return AppendBelow10000(p, static_cast<uint32_t>(value));
  return std::to_chars(p, p + kMaxNumberText, value).ptr;
}

char* AppendHexInt(char* p, uint32_t value) {
  *p++ = '0';
  *p++ = 'x';
  return std::to_chars(p, p + kMaxNumberText, value, 16).ptr;
}

char* AppendQuoted(char* p, std::string_view bytes) {
  *p++ = '"';
  for (const char ch : bytes) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = ch;
    } else if (c >= 0x20 && c < 0x7F) {
      *p++ = ch;
    } else if (c == '\n') {
      *p++ = '\\';
      *p++ = 'n';
    } else {
      *p++ = '\\';
      *p++ = 'x';
      *p++ = kHexDigits[c >> 4];
      *p++ = kHexDigits[c & 0xF];
    }
  }
  *p++ = '"';
  return p;
}

char* AppendHexBytes(char* p, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) *p++ = ' ';
    *p++ = kHexDigits[bytes[i] >> 4];
    *p++ = kHexDigits[bytes[i] & 0xF];
  }
  return p;
}

ValueStatus ParseFloat(std::string_view text, uint32_t* bits) {
  if (text == "inf") {
    *bits = kExponentBits;
    return ValueStatus::kOk;
  }
  if (text == "-inf") {
    *bits = 0x80000000u | kExponentBits;
    return ValueStatus::kOk;
  }
  if (text.starts_with("nan:0x")) {
    int64_t word = 0;
    if (ParseInt(text.substr(4), 0, UINT32_MAX, &word) != ValueStatus::kOk) return ValueStatus::kSyntax;
    const auto w = static_cast<uint32_t>(word);
    if ((w & kExponentBits) != kExponentBits || (w & kFractionBits) == 0) return ValueStatus::kRange;  // not a NaN
    *bits = w;
    return ValueStatus::kOk;
  }
  float value = 0;
  const ValueStatus status = ParseDecimalFloat(text, &value);
  if (status == ValueStatus::kOk) *bits = std::bit_cast<uint32_t>(value);
  return status;
}

ValueStatus ParseCoord(std::string_view text, int16_t* steps) {
  // A whole number of eighths, as the text form writes them, is read exactly
  // without a float: the float path gives the same steps for these.
  int64_t thousandths = 0;
  if (ExactDecimal(text, 3, &thousandths) && thousandths % 125 == 0) {
    const int64_t s = thousandths / 125;
    if (s < INT16_MIN || s > INT16_MAX) return ValueStatus::kRange;
    *steps = static_cast<int16_t>(s);
    return ValueStatus::kOk;
  }
  float value = 0;
  const ValueStatus status = ParseDecimalFloat(text, &value);
  if (status != ValueStatus::kOk) return status;
  const int64_t s = TruncateSteps(codec::CoordStepsOf(value));  // as the coordinate writer does
  if (s < INT16_MIN || s > INT16_MAX) return ValueStatus::kRange;
  *steps = static_cast<int16_t>(s);
  return ValueStatus::kOk;
}

ValueStatus ParseAngle(std::string_view text, uint8_t* steps) {
  // A whole number of steps of 1.40625 degrees (140625 hundred-thousandths).
  int64_t units = 0;
  if (ExactDecimal(text, 5, &units) && units % 140625 == 0) {
    const int64_t s = units / 140625;
    if (!msg::AngleStepsInRange(static_cast<double>(s), msg::AngleEncoding::k8)) return ValueStatus::kRange;
    *steps = static_cast<uint8_t>(s & 0xFF);
    return ValueStatus::kOk;
  }
  float value = 0;
  const ValueStatus status = ParseDecimalFloat(text, &value);
  if (status != ValueStatus::kOk) return status;
  const int64_t s = TruncateSteps(codec::AngleStepsOf(value));  // as the angle writer does
  if (!msg::AngleStepsInRange(static_cast<double>(s), msg::AngleEncoding::k8)) return ValueStatus::kRange;
  *steps = static_cast<uint8_t>(s & 0xFF);
  return ValueStatus::kOk;
}

namespace {

// A finite decimal number as from_chars reads it, without a leading '+': the
// wider coordinates and angles, before they become steps.
bool ParseFiniteDouble(std::string_view text, double* value) {
  if (text.empty() || text[0] == '+') return false;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, *value);
  return end == last && ec == std::errc() && std::isfinite(*value);
}

// A value read in its narrow form (protocol 15's steps, a float's bits) and
// kept in the wider field's raw integer.
template <class Narrow, class Raw>
ValueStatus ReadNarrow(ValueStatus (*parse)(std::string_view, Narrow*), std::string_view text, Raw* raw) {
  Narrow narrow{};
  const ValueStatus status = parse(text, &narrow);
  if (status == ValueStatus::kOk) *raw = static_cast<Raw>(narrow);
  return status;
}

}  // namespace

ValueStatus ParseCoordAs(std::string_view text, msg::CoordEncoding encoding, int32_t* raw) {
  if (encoding == msg::CoordEncoding::k16) return ReadNarrow(&ParseCoord, text, raw);
  if (encoding == msg::CoordEncoding::kFloat) return ReadNarrow(&ParseFloat, text, raw);
  double value = 0;
  if (!ParseFiniteDouble(text, &value)) return ValueStatus::kSyntax;
  if (encoding == msg::CoordEncoding::k24) return SplitCoord24(value, raw) ? ValueStatus::kOk : ValueStatus::kRange;
  const double steps = std::round(value * msg::CoordStepsPerUnit(encoding));
  if (steps < INT32_MIN || steps > INT32_MAX) return ValueStatus::kRange;
  *raw = static_cast<int32_t>(steps);
  return ValueStatus::kOk;
}

ValueStatus ParseAngleAs(std::string_view text, msg::AngleEncoding encoding, uint32_t* raw) {
  if (encoding == msg::AngleEncoding::k8) return ReadNarrow(&ParseAngle, text, raw);
  if (encoding == msg::AngleEncoding::kFloat) return ParseFloat(text, raw);
  double value = 0;
  if (!ParseFiniteDouble(text, &value)) return ValueStatus::kSyntax;
  const double steps = std::round(value * msg::AngleStepsPerTurn(encoding) / 360.0);
  if (!msg::AngleStepsInRange(steps, encoding)) return ValueStatus::kRange;
  *raw = static_cast<uint32_t>(static_cast<int64_t>(steps)) & 0xFFFFu;
  return ValueStatus::kOk;
}

ValueStatus ParseInt(std::string_view text, int64_t min, int64_t max, int64_t* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  const bool negative = first != last && *first == '-';
  if (negative) ++first;
  int base = 10;
  if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    first += 2;
    base = 16;
  }
  if (first == last || HexValue(*first) < 0) return ValueStatus::kSyntax;  // from_chars would take a sign
  if (base == 10 && last - first <= 18) {  // the common short decimal, without from_chars
    int64_t v = 0;
    for (const char* p = first; p != last; ++p) {
      if (*p < '0' || *p > '9') return ValueStatus::kSyntax;
      v = v * 10 + (*p - '0');
    }
    if (negative) v = -v;
    if (v < min || v > max) return ValueStatus::kRange;
    *value = v;
    return ValueStatus::kOk;
  }
  if (base == 16 && last - first <= 15) {  // a mask as written, without from_chars
    int64_t v = 0;
    for (const char* p = first; p != last; ++p) {
      const int digit = HexValue(*p);
      if (digit < 0) return ValueStatus::kSyntax;
      v = v * 16 + digit;
    }
    if (negative) v = -v;
    if (v < min || v > max) return ValueStatus::kRange;
    *value = v;
    return ValueStatus::kOk;
  }
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(first, last, magnitude, base);
  if (end != last) return ValueStatus::kSyntax;
  if (ec == std::errc::result_out_of_range || magnitude > (uint64_t{1} << 62)) return ValueStatus::kRange;
  if (ec != std::errc()) return ValueStatus::kSyntax;
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (v < min || v > max) return ValueStatus::kRange;
  *value = v;
  return ValueStatus::kOk;
}

bool ParseHexPair(std::string_view text, uint8_t* byte) {
  if (text.size() != 2) return false;
  const int hi = HexValue(text[0]);
  const int lo = HexValue(text[1]);
  if (hi < 0 || lo < 0) return false;
  *byte = static_cast<uint8_t>(hi * 16 + lo);
  return true;
}

std::string ParseQuoted(const char* p, const char* end, std::string* out, const char** stop, bool allowZero) {
  ++p;  // the opening quote
  for (;;) {
    *stop = p;
    if (p == end) return "string not closed (a '\"' is missing)";
    const auto c = static_cast<uint8_t>(*p);
    if (c == '"') {
      *stop = p + 1;
      return {};
    }
    if (c < 0x20 || c >= 0x7F) return "byte not allowed in a string; write it as \\xHH";
    if (c != '\\') {
      out->push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    if (end - p < 2) return "escape not finished";
    switch (p[1]) {
      case '\\':
      case '"':
        out->push_back(p[1]);
        p += 2;
        continue;
      case 'n':
        out->push_back('\n');
        p += 2;
        continue;
      case 'x': {
        const int hi = end - p >= 4 ? HexValue(p[2]) : -1;
        const int lo = end - p >= 4 ? HexValue(p[3]) : -1;
        if (hi < 0 || lo < 0) return "\\x needs two hex digits";
        if (hi == 0 && lo == 0 && !allowZero) return "a string cannot hold a zero byte";
        out->push_back(static_cast<char>(hi * 16 + lo));
        p += 4;
        continue;
      }
      default:
        return "unknown escape (use \\\" \\\\ \\n or \\xHH)";
    }
  }
}

}  // namespace kel::textform
