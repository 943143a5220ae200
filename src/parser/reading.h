// A message as the parser's handlers get it: decoded by the message layer
// from the rest of the block, with the codec reader's view of a message the
// block cuts (a missing byte field reads as -1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "message/message.h"
#include "parser/handlers.h"

namespace kel::handlers {

struct Reading {
  int64_t start = 0;       // the type byte's offset
  msg::ByteSpan span;      // from the type byte to the limit or the end of the data
  bool dataEnded = false;  // the data ends before the limit
  msg::Decoded d;
  msg::Decoded lacking;          // a cut message decoded again with 0x00 for the missing bytes
  std::vector<uint8_t> scratch;  // the span's bytes when the stream's window does not hold them
  bool left = false;             // LeaveMessage has run

  bool Cut() const { return d.status == msg::DecodeStatus::kCut; }
  template <class M>
  const M& As() const {
    return std::get<M>(d.message);
  }
  // A byte field of the message as the codec reads it: -1 when the block
  // lacks it.
  template <class M>
  int Byte(uint8_t M::*field) const {
    const uint8_t value = As<M>().*field;
    if (!Cut() || std::get<M>(lacking.message).*field == value) return value;
    return -1;
  }
  // The same for one byte of a field of three.
  template <class M>
  int Byte(std::array<uint8_t, 3> M::*field, size_t k) const {
    const uint8_t value = (As<M>().*field)[k];
    if (!Cut() || (std::get<M>(lacking.message).*field)[k] == value) return value;
    return -1;
  }
  // An angle byte as the codec reads it.
  template <class M>
  float Angle(std::array<uint8_t, 3> M::*field, size_t k) const {
    return static_cast<float>(Byte(field, k)) * 1.40625f;
  }
};

// Keeps a decoded string as the codec's reader keeps one: its first
// kMaxString bytes.
void KeepString(std::string& kept, std::string_view text);

// Decodes the message whose type byte the parser has just read. The stream
// is left at the type byte's next byte until LeaveMessage.
void ReadMessage(Call& c, Reading& r);
// Leaves the stream where the codec's reader would stand after the message:
// past the limit for a message the limit cuts, at the end of the data (which
// is then marked as reached) when the data ends first.
void LeaveMessage(Call& c, Reading& r);

}  // namespace kel::handlers
