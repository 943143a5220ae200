#include "message/stepper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/message.h"
#include "message/numbers.h"
#include "tiny_demo.h"

namespace kel::msg {
namespace {

using test::Bytes;

// Protocol 15, 666, and 999 with a flags word for each coordinate and angle
// width, alone and together, and with the bit that announces nothing.
const Protocol kProtocols[] = {
    {kProtocol15, 0},     {kProtocol666, 0},    {kProtocol999, 0},    {kProtocol999, 0x02}, {kProtocol999, 0x04},
    {kProtocol999, 0x08}, {kProtocol999, 0x10}, {kProtocol999, 0x20}, {kProtocol999, 0x80}, {kProtocol999, 0x0A},
    {kProtocol999, 0x14}, {kProtocol999, 0x82}, {kProtocol999, 0x9E}, {kProtocol999, 0xBE},
};

std::string Named(const Protocol& p) { return std::to_string(p.version) + " flags " + std::to_string(p.flags); }

// The fast lengths of the message at the start of `bytes` against the
// decoder: the whole length or none, with all its bytes and with fewer.
// Empty when they agree, else what disagrees.
std::string FastLengthsDisagree(const Bytes& bytes, const Protocol& protocol) {
  const ByteSpan span{bytes.data(), bytes.size()};
  const Decoded d = DecodeMessage(span, 0, protocol);
  if (d.status != DecodeStatus::kOk) return "not decoded";
  const size_t known = KnownLength(bytes.data(), bytes.size(), protocol);
  if (known != 0 && known != d.end) return "KnownLength " + std::to_string(known) + ", " + std::to_string(d.end);
  DecodeStatus status = DecodeStatus::kCut;
  if (StepMessage(span, 0, protocol, &status) != d.end || status != DecodeStatus::kOk) return "StepMessage";
  if (MessageEnd(span, 0, protocol, &status) != d.end || status != DecodeStatus::kOk) return "MessageEnd";
  if ((bytes[0] & UPDATEENTITY) && protocol.Extended() &&
      WideEntityUpdateLength(bytes.data(), bytes.size(), protocol) != d.end)
    return "WideEntityUpdateLength";
  for (const size_t available : {size_t{1}, size_t{2}, size_t{3}, d.end - 1}) {
    if (available >= d.end) continue;
    const size_t fewer = KnownLength(bytes.data(), available, protocol);
    if (fewer != 0 && fewer != d.end) return "KnownLength of " + std::to_string(available) + " bytes";
    const Decoded cut = DecodeMessage({bytes.data(), available}, 0, protocol);
    if (StepMessage({bytes.data(), available}, 0, protocol, &status) != cut.end || status != DecodeStatus::kCut)
      return "StepMessage of " + std::to_string(available) + " bytes";
  }
  return {};
}

// An update of these mask bytes, the fields after them filled.
Bytes Update(uint8_t type, uint8_t more, uint8_t extend1, uint8_t extend2, const Protocol& protocol) {
  Bytes bytes{type};
  if (type & kUpdateMoreBits) {
    bytes.push_back(more);
    if (protocol.Extended() && (more & (kUpdateExtend1 >> 8))) {
      bytes.push_back(extend1);
      if (extend1 & (kUpdateExtend2 >> 16)) bytes.push_back(extend2);
    }
  }
  // Not 2.0 as a transparency kind: that length is held apart.
  for (uint8_t v = 0x91; bytes.size() < 64; v = static_cast<uint8_t>(v + 7)) bytes.push_back(v);
  return bytes;
}

// The first update whose `check` says something, with that and its mask
// bytes: each mask byte over all its values with the others at values that
// bring in the next byte or not (a length adds one field's width per bit,
// and the bytes that follow depend only on those bits), then both extension
// bytes over all theirs. Empty when none does.
std::string FirstUpdateDisagreeing(const Protocol& protocol, std::string (*check)(const Bytes&, const Protocol&)) {
  const auto tried = [&](uint32_t type, uint32_t more, uint32_t extend1, uint32_t extend2) {
    const std::string wrong = check(Update(static_cast<uint8_t>(type), static_cast<uint8_t>(more),
                                           static_cast<uint8_t>(extend1), static_cast<uint8_t>(extend2), protocol),
                                    protocol);
    if (wrong.empty()) return wrong;
    return wrong + ": update " + std::to_string(type) + " " + std::to_string(more) + " " + std::to_string(extend1) +
           " " + std::to_string(extend2);
  };
  for (uint32_t type = 0x80; type <= 0xFF; ++type)
    for (uint32_t more = 0; more <= ((type & kUpdateMoreBits) ? 0xFFu : 0u); ++more)
      for (const uint32_t extend1 : {0x00u, 0x7Fu, 0x80u, 0xFFu})
        if (std::string wrong = tried(type, more, extend1, 0xFF); !wrong.empty()) return wrong;
  for (uint32_t extend1 = 0; extend1 <= 0xFF; ++extend1)
    for (uint32_t extend2 = 0; extend2 <= 0xFF; ++extend2)
      if (std::string wrong = tried(0xFF, 0xFF, extend1, extend2); !wrong.empty()) return wrong;
  return {};
}

// The length tables and the steppers against the field lists, in every
// protocol.
TEST(StepperTest, FastLengthsAgreeWithTheFieldListsForEveryMaskInEveryProtocol) {
  for (const Protocol& protocol : kProtocols) {
    SCOPED_TRACE(Named(protocol));
    ASSERT_EQ(FirstUpdateDisagreeing(protocol, FastLengthsDisagree), "");
    for (uint32_t mask = 0; mask <= 0xFFFF; ++mask) {
      for (const uint8_t third : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0xFF}}) {
        Bytes bytes{CLIENTDATA, static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8), third, 0x01};
        bytes.resize(48, 0x42);
        ASSERT_EQ(FastLengthsDisagree(bytes, protocol), "") << "client data " << mask << " " << int{third};
      }
    }
    for (uint32_t b = 0; b <= 0xFF; ++b) {
      for (const int code : {SOUND, TEMP_ENTITY, LOCALSOUND, SPAWNBASELINE2, SPAWNSTATIC2}) {
        Bytes bytes{static_cast<uint8_t>(code), static_cast<uint8_t>(b)};
        bytes.resize(48, 0x11);
        ASSERT_EQ(FastLengthsDisagree(bytes, protocol), "") << "code " << code << " byte " << b;
      }
    }
    for (uint32_t code = 0; code <= SELLSCREEN; ++code) {
      if (FixedLength(static_cast<uint8_t>(code)) == 0) continue;
      Bytes bytes{static_cast<uint8_t>(code)};
      bytes.resize(32, 0x03);
      EXPECT_EQ(FastLengthsDisagree(bytes, protocol), "") << "code " << code;
    }
  }
}

// The numbers the quick tests read in place: what the decoded message holds.
std::string NumbersDisagree(const Bytes& bytes, const Protocol& protocol) {
  const Decoded d = DecodeMessage({bytes.data(), bytes.size()}, 0, protocol);
  if (d.status != DecodeStatus::kOk) return "not decoded";
  if (const auto* u = std::get_if<EntityUpdate>(&d.message)) {
    const uint32_t entity = static_cast<uint16_t>(u->entity);
    int32_t model = -1;
    if (u->Has(kUpdateModel))
      model = u->model | (protocol.Extended() && u->Has(kUpdateModelHigh) ? u->modelHigh << 8 : 0);
    const UpdateNumbers numbers = ReadUpdateNumbers(bytes.data(), d.end, protocol);
    if (numbers.entity != entity || numbers.model != model) return "ReadUpdateNumbers";
    if (!protocol.Extended()) {
      const UpdateNumbers fast = ReadUpdateNumbers15(bytes.data());
      if (fast.entity != entity || fast.model != model) return "ReadUpdateNumbers15";
    }
  }
  if (const auto* m = std::get_if<Sound>(&d.message)) {
    const bool large = protocol.Extended() && (m->mask & kSoundLargeEntity);
    const uint32_t entity = large ? m->entity : static_cast<uint32_t>(static_cast<uint16_t>(m->channelEntity) >> 3);
    const SoundNumbers numbers = ReadSoundNumbers(bytes.data(), protocol);
    if (numbers.entity != entity || numbers.sound != m->sound) return "ReadSoundNumbers";
  }
  if (const auto* m = std::get_if<TempEntity>(&d.message)) {
    if (TempEntityShapeOf(m->type) == TempEntityShape::kBeam &&
        BeamSource(bytes.data()) != static_cast<uint16_t>(m->source))
      return "BeamSource";
  }
  return {};
}

TEST(StepperTest, InPlaceNumbersAgreeWithTheFieldListsForEveryMaskInEveryProtocol) {
  for (const Protocol& protocol : kProtocols) {
    SCOPED_TRACE(Named(protocol));
    ASSERT_EQ(FirstUpdateDisagreeing(protocol, NumbersDisagree), "");
    for (uint32_t b = 0; b <= 0xFF; ++b) {
      for (const int code : {SOUND, TEMP_ENTITY}) {
        Bytes bytes{static_cast<uint8_t>(code), static_cast<uint8_t>(b)};
        for (uint8_t v = 0xA3; bytes.size() < 48; v = static_cast<uint8_t>(v + 13)) bytes.push_back(v);
        ASSERT_EQ(NumbersDisagree(bytes, protocol), "") << "code " << code << " byte " << b;
      }
    }
  }
}

// What a walker saw, as text: "s3-8" a step, "q3" a quiet one, "t9" a TIME,
// "d9:time" a decoded message.
struct Recorder {
  std::string seen;
  bool Step(size_t begin, size_t end) {
    seen += "s" + std::to_string(begin) + "-" + std::to_string(end) + " ";
    return true;
  }
  void Time(size_t at, uint32_t bits) { seen += "t" + std::to_string(at) + "=" + std::to_string(bits) + " "; }
  bool Take(size_t at, const Decoded& d) {
    seen += "d" + std::to_string(at) + ":" + std::string(MessageName(d.message)) + " ";
    return true;
  }
};

// The same, decoding every message by hand in the filter's image.
std::string ByHand(const Bytes& block, Protocol protocol, const KindFilter& filter, MessageWalk* end) {
  std::string seen;
  const ByteSpan span{block.data(), block.size()};
  size_t offset = 0;
  while (offset < block.size()) {
    const Decoded d = DecodeMessage(span, offset, protocol);
    if (d.status != DecodeStatus::kOk) {
      *end = {d.status, offset, false};
      return seen;
    }
    if (!filter.Wants(block[offset]))
      seen += "s" + std::to_string(offset) + "-" + std::to_string(d.end) + " ";
    else if (block[offset] == TIME)
      seen += "t" + std::to_string(offset) + "=" + std::to_string(std::get<msg::Time>(d.message).bits) + " ";
    else
      seen += "d" + std::to_string(offset) + ":" + std::string(MessageName(d.message)) + " ";
    protocol = ProtocolAfter(protocol, d.message);
    offset = d.end;
  }
  *end = {DecodeStatus::kOk, offset, false};
  return seen;
}

// A block of every kind of stepping: updates short and long, a TIME, client
// data, strings, a sound and a temporary entity, in protocol 15, and a
// server info that moves the rest into 999 with 32-bit coordinates.
Bytes MixedBlock() {
  Bytes b = test::Time(1.5f);
  const Bytes updates[] = {{0x81, 0x00, 0x05}, {0x83, 0x40, 0x01, 0x02, 0x10, 0x00}, {0x82, 0x07, 0x20, 0x00}};
  for (const Bytes& u : updates) b.insert(b.end(), u.begin(), u.end());
  b.insert(b.end(), {PRINT, 'h', 'i', 0});
  b.insert(b.end(), {SOUND, 0x00, 0x0A, 0x00, 0x03, 0x08, 0x00, 0x10, 0x00, 0x18, 0x00});
  b.insert(b.end(), {TEMP_ENTITY, 0x03, 0x08, 0x00, 0x10, 0x00, 0x18, 0x00});
  b.insert(b.end(), {CLIENTDATA, 0x00, 0x00, 0, 0, 0, 0, 100, 0, 1, 2, 3, 4, 5, 6});
  b.insert(b.end(), {SIGNONNUM, 3, DISCONNECT});
  // Protocol 999 with 32-bit coordinates and short angles from here on.
  b.insert(b.end(), {SERVERINFO, 0xE7, 0x03, 0, 0, 0x82, 0, 0, 0, 8, 0, 'e', '1', 0, 'm', 0, 0, 0});
  const Bytes later = test::Time(2.0f);
  b.insert(b.end(), later.begin(), later.end());
  b.insert(b.end(), {0x83, 0x01, 0x07, 0x10, 0x00, 0x00, 0x00, 0x40, 0x00});
  b.insert(b.end(), {SETPAUSE, 1});
  return b;
}

TEST(StepperTest, DecodesWhatTheFilterWantsAndStepsOverTheRest) {
  const Bytes block = MixedBlock();
  const KindFilter filters[] = {kProtocolKinds, kEveryKind, KindFilter({TIME, PRINT, DISCONNECT}, false),
                                KindFilter({CLIENTDATA}, true), KindFilter({SOUND, TEMP_ENTITY, SETPAUSE}, false)};
  for (size_t k = 0; k < std::size(filters); ++k) {
    SCOPED_TRACE(k);
    MessageWalk expected;
    const std::string byHand = ByHand(block, kDefaultProtocol, filters[k], &expected);
    Recorder recorder;
    Protocol protocol = kDefaultProtocol;
    const MessageWalk walk = StepMessages({block.data(), block.size()}, 0, protocol, filters[k], recorder);
    EXPECT_EQ(recorder.seen, byHand);
    EXPECT_EQ(walk.status, DecodeStatus::kOk);
    EXPECT_EQ(walk.offset, block.size());
    EXPECT_FALSE(walk.stopped);
    EXPECT_EQ(protocol, (Protocol{kProtocol999, 0x82}));
  }
}

// A walker with a Quiet hook is asked it of the protocol-15 messages it
// steps over; those it keeps go to Step. Under 999 every stepped one goes
// to Step.
TEST(StepperTest, QuietMessagesPassWithoutAStep) {
  struct QuietUpdates : Recorder {
    std::string quiet;
    bool Quiet(const uint8_t* p, size_t length) {
      quiet += std::to_string(int{p[0]}) + "/" + std::to_string(length) + " ";
      return (p[0] & UPDATEENTITY) != 0;
    }
  };
  const Bytes block = MixedBlock();
  QuietUpdates walker;
  Protocol protocol = kDefaultProtocol;
  StepMessages({block.data(), block.size()}, 0, protocol, kProtocolKinds, walker);
  // PRINT's length is no type byte's: it is measured and stepped, as are
  // the messages of 999.
  EXPECT_EQ(walker.quiet, "7/5 129/3 131/6 130/4 6/11 23/8 15/15 25/2 2/1 ");
  EXPECT_EQ(walker.seen, "s0-5 s18-22 s22-33 s33-41 s41-56 s56-58 s58-59 d59:server_info s77-82 s82-91 s91-93 ");
}

// A hook that says no stops the walk just after its message; a message cut
// by the block's end stops it before.
TEST(StepperTest, StopsWhereAHookSaysOrAMessageIsCut) {
  struct StopAtPrint : Recorder {
    bool Take(size_t at, const Decoded& d) {
      Recorder::Take(at, d);
      return !std::holds_alternative<Print>(d.message);
    }
  };
  const Bytes block = MixedBlock();
  StopAtPrint walker;
  Protocol protocol = kDefaultProtocol;
  const MessageWalk stop = StepMessages({block.data(), block.size()}, 0, protocol, KindFilter({PRINT}, false), walker);
  EXPECT_EQ(stop.status, DecodeStatus::kOk);
  EXPECT_EQ(stop.offset, 22u);
  EXPECT_TRUE(stop.stopped);

  for (const size_t cut : {size_t{3}, size_t{20}, size_t{60}, block.size() - 1}) {
    SCOPED_TRACE(cut);
    const Bytes shorter(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
    for (const KindFilter& filter : {kProtocolKinds, kEveryKind}) {
      MessageWalk expected;
      ByHand(shorter, kDefaultProtocol, filter, &expected);
      Recorder recorder;
      Protocol p = kDefaultProtocol;
      const MessageWalk walk = StepMessages({shorter.data(), shorter.size()}, 0, p, filter, recorder);
      EXPECT_EQ(walk.status, DecodeStatus::kCut);
      EXPECT_EQ(walk.offset, expected.offset);
      EXPECT_FALSE(walk.stopped);
    }
  }
}

}  // namespace
}  // namespace kel::msg
