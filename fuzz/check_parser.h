// The parser over arbitrary bytes taken as one block, in every mode that a
// walker uses: the walk must end, and nothing outside the block may be read
// or written.
#pragma once

#include <cstring>
#include <sstream>

#include "check_support.h"
#include "message/demo_reader.h"
#include "message/message_codes.h"
#include "parser/parser.h"
#include "parser/walk.h"
#include "switches/modes.h"

namespace kel::fuzz {

struct ParserMode {
  const char* name;
  int searchedType;
  int entityNumber;
  bool writes;       // the mode may edit messages of the block
  bool fullStatics;  // the static-entity table starts one short of full
};

inline constexpr ParserMode kParserModes[] = {
    {"show", parser::kShowAll, 0, false, false},
    {"silent search", 99, 0, false, false},
    {"silent search of client data", msg::CLIENTDATA, 0, false, false},
    {"show, statics nearly full", parser::kShowAll, 0, false, true},
    {"kModeBlankDamage", msg::DAMAGE, parser::kModeBlankDamage, true, false},
    {"kModeCleanClientData", msg::CLIENTDATA, parser::kModeCleanClientData, true, false},
    {"kModeCleanAll", msg::DAMAGE, parser::kModeCleanAll, true, false},
    {"kModeAnglesOnly", msg::DAMAGE, parser::kModeAnglesOnly, true, false},
    {"kModePlaceCamera", parser::kNoSearch, parser::kModePlaceCamera, true, false},
    {"kModeCompress", parser::kModeCompress, 1, false, false},
    {"angles from the camera", msg::UPDATEENTITY, msg::kCameraEntity, true, false},
    {"angles from entity 1", parser::kAnglePassSearch, 1, true, false},
    {"SETVIEW 5", msg::SETVIEW, 5, true, false},
};

// Bytes before and after the block; 16 before, so that the block's messages
// start where a block at offset 0 has them.
inline constexpr size_t kPad = 16;

// What one walk over the block did.
struct ParserWalk {
  std::string text;
  std::vector<int> results;
  std::vector<int64_t> positions;  // after each call
  Bytes after;                     // the whole stream afterwards
  camera::Vec3 changeangle{};
  std::string mapName;
  size_t statics = 0;
};

inline parser::RunState ParserStartState(const ParserMode& m, const msg::Protocol& protocol = msg::kDefaultProtocol) {
  parser::RunState run;
  run.protocol = protocol;
  run.track = 1;
  run.region = {camera::CameraRegion{400, 0, 400, 0, 200, -100, 200, 200, 100}};
  if (m.fullStatics) run.statics.resize(parser::kMaxStatics - 1);
  return run;
}

// Walks the block as the walkers do, one parser call per message, with the
// block surrounded by `pad` bytes. Fails when a call does not move the
// position forward (the walk would not end) or leaves it before the block.
inline Verdict WalkOneBlock(const Bytes& block, uint8_t pad, const ParserMode& m, ParserWalk& w,
                            const msg::Protocol& protocol = msg::kDefaultProtocol) {
  Bytes bytes(kPad, pad);
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), kPad, pad);
  codec::MemoryStream stream(bytes);
  parser::RunState run = ParserStartState(m, protocol);
  const std::vector<int32_t> blockOffsets{0, static_cast<int32_t>(kPad + block.size())};
  const demo::BlockSpan span = parser::EnterBlock(stream, blockOffsets, 0);
  std::ostringstream out;
  int64_t before = stream.Tell();
  while (stream.Tell() < span.end && !stream.Eof()) {
    const int r = switches::ParseMessage(stream, run, span, m.searchedType, m.entityNumber, out);
    const int64_t now = stream.Tell();
    if (now <= before)
      return "parser did not move on from offset " + std::to_string(before) + " (now " + std::to_string(now) + ")";
    w.results.push_back(r);
    w.positions.push_back(now);
    before = now;
  }
  parser::LeaveBlock(stream, span, out);
  w.text = out.str();
  w.after = stream.Bytes();
  w.changeangle = run.changeangle;
  w.mapName = run.mapName;
  w.statics = run.statics.size();
  return {};
}

inline bool SameBits(const camera::Vec3& a, const camera::Vec3& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

inline bool SameEntity(const parser::EntityState& a, const parser::EntityState& b) {
  return a.modelIndex == b.modelIndex && a.frame == b.frame && a.colormap == b.colormap && a.skin == b.skin &&
         a.effects == b.effects && SameBits(a.origin, b.origin) && SameBits(a.angles, b.angles) && a.isNew == b.isNew;
}

inline bool SameStatistics(const parser::RunState& a, const parser::RunState& b) {
  return a.health == b.health && a.armor == b.armor && a.weapon == b.weapon && a.weaponModel == b.weaponModel &&
         a.weaponFrame == b.weaponFrame && a.ammo == b.ammo && a.shells == b.shells && a.nails == b.nails &&
         a.rockets == b.rockets && a.cells == b.cells && a.items == b.items;
}

// The block walk with the mode's plan, which steps over what the parser need
// not read, must do exactly what a parser call per message does: print,
// edit, end and keep the same.
inline Verdict CheckPlannedWalk(const Bytes& block, const ParserMode& m,
                                const msg::Protocol& protocol = msg::kDefaultProtocol) {
  Bytes bytes(kPad, 0x00);
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), kPad, 0x00);
  const std::vector<int32_t> blockOffsets{0, static_cast<int32_t>(kPad + block.size())};
  codec::MemoryStream one(bytes), planned(bytes);
  parser::RunState runOne = ParserStartState(m, protocol), runPlanned = ParserStartState(m, protocol);
  runOne.blockOffsets = runPlanned.blockOffsets = blockOffsets;
  std::ostringstream outOne, outPlanned;
  const demo::BlockSpan span = parser::EnterBlock(one, blockOffsets, 0);
  while (one.Tell() < span.end && !one.Eof())
    switches::ParseMessage(one, runOne, span, m.searchedType, m.entityNumber, outOne);
  const int64_t endOne = one.Tell();
  parser::LeaveBlock(one, span, outOne);
  const parser::BlockRun r =
      parser::WalkBlock(planned, runPlanned, 0, switches::ModeOf(m.searchedType, m.entityNumber), outPlanned);
  if (outOne.str() != outPlanned.str()) return "the planned walk prints other text";
  if (r.offset != endOne)
    return "the planned walk ends at " + std::to_string(r.offset) + ", not " + std::to_string(endOne);
  if (one.Bytes() != planned.Bytes()) return "the planned walk edits other bytes";
  for (size_t e = 0; e < runOne.ent.size(); ++e)
    if (!SameEntity(runOne.ent[e], runPlanned.ent[e]))
      return "the planned walk keeps entity " + std::to_string(e) + " otherwise";
  if (!SameStatistics(runOne, runPlanned)) return "the planned walk keeps other statistics";
  if (!SameBits(runOne.changeangle, runPlanned.changeangle)) return "the planned walk derives other view angles";
  return {};
}

// The same over three blocks walked in one pass, as the walkers walk a demo
// (the batch planning steps through several blocks side by side): the
// whole input, its second half and the whole input again, the state
// carried from block to block.
inline Verdict CheckPlannedPass(const Bytes& block, const ParserMode& m) {
  const Bytes half(block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2), block.end());
  Bytes bytes;
  std::vector<int32_t> blockOffsets{0};
  for (const Bytes* b : {&block, &half, &block}) {
    bytes.insert(bytes.end(), kPad, 0x00);  // the block's header
    bytes.insert(bytes.end(), b->begin(), b->end());
    blockOffsets.push_back(static_cast<int32_t>(bytes.size()));
  }
  bytes.insert(bytes.end(), kPad, 0x00);
  codec::MemoryStream one(bytes), planned(bytes);
  parser::RunState runOne = ParserStartState(m), runPlanned = ParserStartState(m);
  runOne.blockOffsets = runPlanned.blockOffsets = blockOffsets;
  std::ostringstream outOne, outPlanned;
  // What the walkers keep in such a pass: the tracked entity for the camera
  // passes, nothing for the others.
  const bool camera = m.entityNumber == parser::kModePlaceCamera || m.searchedType == msg::UPDATEENTITY ||
                      m.searchedType == parser::kAnglePassSearch;
  const kel::parser::ParserMode mode =
      switches::ModeOf(m.searchedType, m.entityNumber, camera ? parser::Keeps::kTracked : parser::Keeps::kNothing);
  parser::BlockWalker walker(planned, runPlanned, mode, outPlanned);
  for (int32_t i = 0; i < 3; ++i) {
    const demo::BlockSpan span = parser::EnterBlock(one, blockOffsets, i);
    while (one.Tell() < span.end && !one.Eof()) parser::ParseMessage(one, runOne, span, mode, outOne);
    const int64_t endOne = one.Tell();
    parser::LeaveBlock(one, span, outOne);
    const parser::BlockRun r = walker.Walk(i);
    if (r.offset != endOne)
      return "block " + std::to_string(i) + " of the pass ends at " + std::to_string(r.offset) + ", not " +
             std::to_string(endOne);
  }
  if (outOne.str() != outPlanned.str()) return "the planned pass prints other text";
  if (one.Bytes() != planned.Bytes()) return "the planned pass edits other bytes";
  if (!SameBits(runOne.changeangle, runPlanned.changeangle)) return "the planned pass derives other view angles";
  return {};
}

// The properties of one walk on its own: length kept, padding untouched,
// and for the modes that only read, the block untouched too.
inline Verdict CheckOneWalk(const Bytes& block, uint8_t pad, const ParserMode& m, const ParserWalk& w) {
  const size_t total = 2 * kPad + block.size();
  if (w.after.size() != total)
    return "stream length changed from " + std::to_string(total) + " to " + std::to_string(w.after.size());
  for (size_t i = 0; i < kPad; ++i) {
    if (w.after[i] != pad) return "byte " + std::to_string(i) + " before the block changed";
    if (w.after[total - 1 - i] != pad) return "byte " + std::to_string(total - 1 - i) + " after the block changed";
  }
  if (!m.writes && !std::equal(block.begin(), block.end(), w.after.begin() + kPad))
    return "a mode that only reads changed the block";
  return {};
}

// The protocols a level may be walked in, chosen by the input's first byte.
inline constexpr msg::Protocol kWalkProtocols[] = {
    {msg::kProtocol15, 0},     {msg::kProtocol666, 0},    {msg::kProtocol999, 0x82}, {msg::kProtocol999, 0x34},
    {msg::kProtocol999, 0x08}, {msg::kProtocol999, 0x0A}, {msg::kProtocol999, 0x14}, {msg::kProtocol999, 0},
};

// The switches' walk in step with the message layer's decode (the one the
// text form writes from), in every protocol: over a block that decodes to
// its end, one parser call per message ends each message where the decoder
// ends it, and the planned walk (in show mode and in a silent search) ends
// at the block's end without a word of being out of step.
inline Verdict CheckWalkInStepWithDecode(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  const msg::Protocol start = kWalkProtocols[data[0] % std::size(kWalkProtocols)];
  const Bytes block = Slice(data + 1, size - 1);
  std::vector<int64_t> ends;
  bool bad = false;      // a BAD message, which the show mode warns of
  bool unknown = false;  // a protocol named that is not decoded: the switches walk on in the one before
  msg::Protocol decoding = start;
  const msg::MessageWalk decoded =
      msg::ForEachMessage(msg::ByteSpan{block.data(), block.size()}, decoding, [&](size_t, const msg::Decoded& d) {
        ends.push_back(static_cast<int64_t>(kPad + d.end));
        bad = bad || std::holds_alternative<msg::Bad>(d.message);
        unknown = unknown || !msg::IsDecodable(msg::ProtocolAfter(decoding, d.message));
      });
  if (decoded.status != msg::DecodeStatus::kOk || unknown) return {};
  Bytes bytes(kPad, 0x00);
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), kPad, 0x00);
  const std::vector<int32_t> blockOffsets{0, static_cast<int32_t>(kPad + block.size())};
  {
    codec::MemoryStream stream(bytes);
    parser::RunState run;
    run.protocol = start;
    std::ostringstream out;
    const demo::BlockSpan span = parser::EnterBlock(stream, blockOffsets, 0);
    std::vector<int64_t> walked;
    while (stream.Tell() < span.end && !stream.Eof()) {
      switches::ParseMessage(stream, run, span, parser::kNoSearch, 0, out);
      walked.push_back(stream.Tell());
    }
    if (walked != ends) return "the parser's messages end elsewhere than the decoder's";
  }
  for (const int search : {parser::kShowAll, 99}) {
    codec::MemoryStream stream(bytes);
    parser::RunState run;
    run.protocol = start;
    run.blockOffsets = blockOffsets;
    std::ostringstream out;
    const parser::BlockRun r =
        parser::WalkBlock(stream, run, 0, switches::ModeOf(search, 0, parser::Keeps::kNothing), out);
    if (r.offset != blockOffsets[1] || r.outOfStep)
      return "the walk " + std::string(search == parser::kShowAll ? "showing" : "searching") + " ends at " +
             std::to_string(r.offset) + ", not at the block's end";
    if (!bad && out.str().find("MALO") != std::string::npos) return "the walk meets a bad message the decoder does not";
  }
  return {};
}

// Runs every mode twice, with different padding: what the parser prints,
// answers, leaves in the block and derives may depend only on the block.
inline Verdict CheckParser(const uint8_t* data, size_t size) {
  const Bytes block = Slice(data, size);
  for (const ParserMode& m : kParserModes) {
    ParserWalk low, high;
    Verdict v = WalkOneBlock(block, 0x00, m, low);
    if (v.empty()) v = CheckOneWalk(block, 0x00, m, low);
    if (v.empty()) v = WalkOneBlock(block, 0xFF, m, high);
    if (v.empty()) v = CheckOneWalk(block, 0xFF, m, high);
    if (v.empty()) {
      if (low.text != high.text)
        v = "console text depends on bytes outside the block";
      else if (low.results != high.results || low.positions != high.positions)
        v = "results or positions depend on bytes outside the block";
      else if (!std::equal(low.after.begin() + kPad, low.after.end() - kPad, high.after.begin() + kPad))
        v = "edits depend on bytes outside the block";
      else if (!SameBits(low.changeangle, high.changeangle) || low.mapName != high.mapName ||
               low.statics != high.statics)
        v = "demo state depends on bytes outside the block";
    }
    if (low.statics > parser::kMaxStatics) v = "static-entity table grew past " + std::to_string(parser::kMaxStatics);
    if (v.empty()) v = CheckPlannedWalk(block, m);
    if (v.empty()) v = CheckPlannedPass(block, m);
    if (!v.empty()) return std::string(m.name) + ": " + v;
  }
  // Every mode again in a level of a protocol the first byte picks, over the
  // rest: the walk ends inside the block, edits nothing outside it, and
  // steps over what a parser call per message would read alike.
  if (size > 0) {
    const msg::Protocol protocol = kWalkProtocols[data[0] % std::size(kWalkProtocols)];
    const Bytes rest = Slice(data + 1, size - 1);
    for (const ParserMode& m : kParserModes) {
      ParserWalk w;
      Verdict v = WalkOneBlock(rest, 0xFF, m, w, protocol);
      if (v.empty()) v = CheckOneWalk(rest, 0xFF, m, w);
      if (v.empty()) v = CheckPlannedWalk(rest, m, protocol);
      if (!v.empty()) return std::string(m.name) + " in protocol " + std::to_string(protocol.version) + ": " + v;
    }
  }
  return CheckWalkInStepWithDecode(data, size);
}

}  // namespace kel::fuzz
