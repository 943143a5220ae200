// --repair on an arbitrary damaged demo: the output must be a demo that
// plays to its end and keeps every whole message of the input in order.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "check_support.h"
#include "message/demo_reader.h"
#include "message/message_codes.h"
#include "summary/block_messages.h"
#include "summary/repair.h"

namespace kel::fuzz {

// The message bytes a mended demo must hold, in order: per whole block, the
// whole messages before the first that does not decode (a single message
// over 64,000 bytes cannot be kept). After a SERVERINFO of another protocol
// the rest of each block is kept as it is.
inline Bytes ExpectedMessages(const Bytes& input) {
  Bytes kept;
  msg::DemoReader reader;
  reader.OpenMemory({input.data(), input.size()});
  if (!reader.IsDemo()) return kept;
  bool other = false;
  msg::Block b;
  while (reader.Next(&b)) {
    if (b.length > summary::kMaxHeldBlock) continue;
    size_t offset = 0;
    while (offset < b.messages.size && !other) {
      const msg::Decoded d = msg::DecodeMessage(b.messages, offset);
      if (d.status != msg::DecodeStatus::kOk) break;
      if (d.end - offset <= static_cast<size_t>(summary::kMaxPlayableBlock))
        kept.insert(kept.end(), b.messages.data + offset, b.messages.data + d.end);
      if (const auto* info = std::get_if<msg::ServerInfo>(&d.message); info != nullptr && info->version != kProtocol15)
        other = true;
      offset = d.end;
    }
    if (other && offset < b.messages.size && (b.messages.size - offset) <= size_t{summary::kMaxPlayableBlock})
      kept.insert(kept.end(), b.messages.data + offset, b.messages.data + b.messages.size);
  }
  return kept;
}

// Checks a mended demo against its input.
inline Verdict CheckMended(const Bytes& input, const Bytes& output, bool changed) {
  if (!changed && output != input) return "nothing to repair, yet the copy differs";
  msg::DemoReader reader;
  reader.OpenMemory({output.data(), output.size()});
  if (!reader.IsDemo()) return "output is not a demo";
  const std::string_view header = reader.HeaderLine();
  if (input.size() < header.size() || std::memcmp(header.data(), input.data(), header.size()) != 0)
    return "output's header line differs from the input's";
  Bytes messages;
  bool other = false, lastDisconnect = false;
  msg::Block b;
  while (reader.Next(&b)) {
    if (b.length == 0) return "output holds a block of length 0";
    if (b.length > summary::kMaxPlayableBlock) return "output holds a block over 64,000 bytes";
    messages.insert(messages.end(), b.messages.data, b.messages.data + b.messages.size);
    lastDisconnect = false;
    size_t offset = 0;
    while (offset < b.messages.size && !other) {
      const msg::Decoded d = msg::DecodeMessage(b.messages, offset);
      if (d.status != msg::DecodeStatus::kOk) return "output holds a message that does not decode";
      lastDisconnect = std::holds_alternative<msg::Disconnect>(d.message);
      if (const auto* info = std::get_if<msg::ServerInfo>(&d.message); info != nullptr && info->version != kProtocol15)
        other = true;
      offset = d.end;
    }
    if (offset < b.messages.size)  // under another protocol only a lone DISCONNECT byte is known
      lastDisconnect = b.messages.size - offset == 1 && b.messages.data[offset] == DISCONNECT;
  }
  if (reader.Result().status != msg::WalkStatus::kClean) return "output does not end at a block boundary";
  if (!lastDisconnect) return "output does not end with a DISCONNECT";
  Bytes expected = ExpectedMessages(input);
  if (messages.size() == expected.size() + 1) expected.push_back(DISCONNECT);  // the appended DISCONNECT block
  if (messages != expected) return "output does not keep the input's whole messages in order";
  return {};
}

// Mends `input` (written to in.dem in the current directory) in memory.
inline std::optional<Bytes> Mend(const Bytes& input, int64_t* changes) {
  if (!WriteWhole("in.dem", input)) return std::nullopt;
  const int fd = open("in.dem", O_RDONLY);
  if (fd < 0) return std::nullopt;
  summary::BlockReader reader(fd);
  std::string header;
  std::optional<Bytes> out;
  if (reader.ReadHeader(&header)) {
    std::ostringstream mended;
    *changes = summary::RepairDemo(reader, header, mended, [](const std::string&) {});
    const std::string s = mended.str();
    out = Bytes(s.begin(), s.end());
  }
  close(fd);
  return out;
}

inline Verdict CheckRepair(const uint8_t* data, size_t size) {
  const Bytes input = Slice(data, size);
  int64_t changes = 0;
  const std::optional<Bytes> output = Mend(input, &changes);
  if (!output) return {};  // not a demo: refused
  if (changes < 0) return "read error on a readable file";
  return CheckMended(input, *output, changes > 0);
}

}  // namespace kel::fuzz
