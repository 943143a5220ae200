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

namespace kel::parser::handlers {

struct Reading {
  int64_t start = 0;       // the type byte's offset
  msg::ByteSpan span;      // from the type byte to the limit or the end of the data
  bool dataEnded = false;  // the data ends before the limit
  msg::Decoded d;
  msg::Decoded lacking;          // a cut message decoded again with 0x00 for the missing bytes
  std::vector<uint8_t> scratch;  // the span's bytes when the stream's window does not hold them
  bool inWindow = false;         // span points into the stream's window
  bool left = false;             // LeaveMessage has run

  bool Cut() const { return d.status == msg::DecodeStatus::kCut; }
  template <class M>
  const M& As() const {
    return std::get<M>(d.message);
  }
  // A byte field of the message as the codec reads it: -1 when the block
  // lacks it.
  template <class M, class T>
  int Byte(T M::*field) const {
    const T value = As<M>().*field;
    if (!Cut() || std::get<M>(lacking.message).*field == value) return static_cast<int>(value);
    return -1;
  }
  // The same for one byte of a field of three.
  template <class M, class T>
  int Byte(std::array<T, 3> M::*field, size_t k) const {
    const T value = (As<M>().*field)[k];
    if (!Cut() || (std::get<M>(lacking.message).*field)[k] == value) return static_cast<int>(value);
    return -1;
  }
  // An angle byte as the codec reads it.
  template <class M, class T>
  float Angle(std::array<T, 3> M::*field, size_t k) const {
    return codec::AngleOfSteps(Byte(field, k));
  }
};

// A coordinate's value at the level's width: eighths as protocol 15 reads
// them, the wider encodings from their true values.
inline double CoordOf(const Call& c, int32_t raw) {
  const msg::CoordEncoding e = c.run.protocol.Coords();
  return e == msg::CoordEncoding::k16 ? double{msg::CoordValue(raw)} : msg::CoordValue(raw, e);
}
// An angle field's degrees at the level's width; a byte angle as
// Reading::Angle reads it (-1 steps when the block lacks it).
template <class M>
float AngleOf(const Call& c, const Reading& r, std::array<uint32_t, 3> M::*field, size_t k) {
  const msg::AngleEncoding e = c.run.protocol.Angles();
  if (e == msg::AngleEncoding::k8) return r.Angle(field, k);
  return static_cast<float>(msg::AngleDegrees((r.As<M>().*field)[k], e));
}

// Keeps a decoded string as the codec's reader keeps one: its first
// kMaxString bytes.
void KeepString(std::string& kept, std::string_view text);

// The slow halves of ReadMessage and LeaveMessage: a span the stream's
// window does not hold, and a message cut by the limit or the data's end.
void ReadOutsideWindow(Call& c, Reading& r, size_t wanted);
void LeaveCutMessage(Call& c, const Reading& r);

// Decodes the message whose type byte the parser has just read. The stream
// is left at the type byte's next byte until LeaveMessage. With `values`
// false only where the message ends is found (r.d holds no message): for
// messages whose reading changes nothing in silent mode.
inline void ReadMessage(Call& c, Reading& r, bool values = true) {
  codec::DemoStream& stream = c.stream;
  r.start = stream.Tell() - 1;
  const int64_t bound = stream.Limit() < codec::DemoStream::kNoLimit ? stream.Limit() : c.block.end;
  const size_t wanted = bound - r.start > 1 ? static_cast<size_t>(bound - r.start) : 1;
  // The type byte just read is the window's previous byte: the usual case
  // reads the message where it lies, without moving the stream.
  if (const uint8_t* p = stream.Peek(wanted - 1)) {
    r.span = {p - 1, wanted};
    r.inWindow = true;
  } else {
    ReadOutsideWindow(c, r, wanted);
  }
  if (!values) {
    r.d.end = msg::MessageEnd(r.span, 0, c.run.protocol, &r.d.status);
    return;
  }
  r.d = msg::DecodeMessage(r.span, 0, c.run.protocol);
  if (r.Cut()) r.lacking = msg::DecodeMessage(r.span, 0, c.run.protocol, 0x00);
}

// Leaves the stream where the codec's reader would stand after the message:
// past the limit for a message the limit cuts, at the end of the data (which
// is then marked as reached) when the data ends first.
inline void LeaveMessage(Call& c, Reading& r) {
  r.left = true;
  if (r.inWindow && r.d.end <= r.span.size) {
    c.stream.Skip(r.d.end - 1);  // from the type byte's next byte, inside the window
    return;
  }
  LeaveCutMessage(c, r);
}

// Passes over the message whose type byte the parser has just read, for a
// message whose reading changes nothing in silent mode.
inline void SkipMessage(Call& c) {
  codec::DemoStream& stream = c.stream;
  const int64_t start = stream.Tell() - 1;
  const int64_t bound = stream.Limit() < codec::DemoStream::kNoLimit ? stream.Limit() : c.block.end;
  const size_t wanted = bound - start > 1 ? static_cast<size_t>(bound - start) : 1;
  if (const uint8_t* p = stream.Peek(wanted - 1)) {
    msg::DecodeStatus status = msg::DecodeStatus::kOk;
    const size_t fixed = FastLayouts(c.run) ? msg::FixedLength(p[-1]) : 0;
    const size_t end = fixed != 0 ? fixed : msg::MessageEnd({p - 1, wanted}, 0, c.run.protocol, &status);
    if (end <= wanted) {
      stream.Skip(end - 1);
      return;
    }
  }
  Reading r;
  ReadMessage(c, r, false);
  LeaveMessage(c, r);
}

// A group dispatcher's frame: a message whose silent reading changes nothing
// is passed over; any other is read through the layer, handed to `dispatch`
// and left where the codec's reader stood (unless the handler left it).
template <class Dispatch>
bool ReadAndDispatch(Call& c, int messageType, Dispatch dispatch) {
  if (InertWhenSilent(messageType) && !c.showing) {
    SkipMessage(c);
    return false;
  }
  Reading r;
  ReadMessage(c, r);
  const int answer = dispatch(c, messageType, r);
  if (!r.left) LeaveMessage(c, r);
  return answer;
}

}  // namespace kel::parser::handlers
