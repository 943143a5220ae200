// The text form over arbitrary bytes: taken as a demo (a header line and
// blocks, however broken) its text builds back to exactly those bytes; taken
// as a text it either builds or names a fault, and a demo it builds comes
// back from its own text unchanged.
#pragma once

#include <sstream>
#include <string>

#include "check_support.h"
#include "message/demo_reader.h"
#include "message/demo_writer.h"
#include "textform/text_form.h"

namespace kel::fuzz {

// The text of `demo`, or nullopt-like false when it is no demo.
inline bool TextOfDemo(const Bytes& demo, std::string* text, Verdict* verdict) {
  msg::DemoReader reader;
  reader.OpenMemory({demo.data(), demo.size()});
  std::ostringstream out;
  textform::OutputBuffer buffer(out, 256);
  const std::string problem = textform::WriteText(reader, buffer, nullptr);
  buffer.Flush();
  *text = out.str();
  if (problem.empty()) return true;
  if (problem != textform::kNotADemo) *verdict = "unexpected problem: " + problem;
  return false;
}

inline bool BuildOfText(const std::string& text, Bytes* demo, textform::TextError* error,
                        textform::BuildOptions::Blocks blocks = textform::BuildOptions::Blocks::kKeep,
                        bool inOrder = true) {
  std::ostringstream out;
  textform::InputBuffer in(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  textform::BuildOptions options;
  options.blocks = blocks;
  options.fitted = [](const textform::TextError&) {};
  options.inOrder = inOrder;
  const bool built = textform::BuildDemo(in, out, options, error, nullptr);
  const std::string s = out.str();
  demo->assign(s.begin(), s.end());
  return built;
}

inline Verdict CheckRoundTrip(const Bytes& demo, const char* what) {
  std::string text;
  Verdict verdict;
  if (!TextOfDemo(demo, &text, &verdict)) return verdict;
  Bytes back;
  textform::TextError error;
  if (!BuildOfText(text, &back, &error))
    return std::string(what) + ": its own text does not build: " + std::to_string(error.line) + ":" +
           std::to_string(error.column) + ": " + error.what;
  if (back != demo) return std::string(what) + ": built back to other bytes";
  return {};
}

// The bytes as the messages of one block of a level in `protocol`, so the
// round trip meets that protocol's widths whatever the input's first bytes.
inline Bytes LevelOf(const msg::Protocol& protocol, const Bytes& messages) {
  msg::ServerInfo info;
  info.version = protocol.version;
  info.flags = protocol.flags;
  info.maxclients = 1;
  std::vector<uint8_t> bytes;
  msg::EncodeMessage(info, msg::Protocol{}, bytes);
  bytes.insert(bytes.end(), messages.begin(), messages.end());
  std::ostringstream out;
  msg::DemoWriter writer(out);
  writer.WriteHeaderLine("-1\n");
  writer.WriteBlock({0, 0, 0}, msg::ByteSpan{bytes.data(), bytes.size()});
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

inline Verdict CheckTextform(const uint8_t* data, size_t size) {
  const Bytes input = Slice(data, size);
  if (Verdict v = CheckRoundTrip(input, "input as a demo"); !v.empty()) return v;
  // 24-bit coordinates (a fraction of 255 included) and the other widths
  // of protocol 999.
  for (const uint32_t flags : {0x08u, 0x82u, 0x14u}) {
    const std::string what = "input as a block of protocol 999 flags " + std::to_string(flags);
    if (Verdict v = CheckRoundTrip(LevelOf(msg::Protocol{msg::kProtocol999, flags}, input), what.c_str()); !v.empty())
      return v;
  }
  Bytes built;
  textform::TextError error;
  const std::string text(input.begin(), input.end());
  const bool builds = BuildOfText(text, &built, &error);
  // The one-pass reading of lines in order is only quicker: read field by
  // field, the text builds the same bytes or fails at the same place.
  Bytes slow;
  textform::TextError slowError;
  if (BuildOfText(text, &slow, &slowError, textform::BuildOptions::Blocks::kKeep, false) != builds || slow != built ||
      slowError.line != error.line || slowError.column != error.column || slowError.what != error.what)
    return "read in one pass, the text builds otherwise than field by field";
  if (!builds) {
    if (error.line < 1 || error.column < 1 || error.what.empty()) return "a fault without a place or a reason";
    return {};
  }
  if (Verdict v = CheckRoundTrip(built, "demo built from the input"); !v.empty()) return v;
  // Unless told to keep them, no block of length 0 or over 64,000 bytes is
  // written: the text is refused, or (--fit-blocks) the blocks are fitted
  // with the same message bytes in the same order.
  for (const auto blocks : {textform::BuildOptions::Blocks::kRefuse, textform::BuildOptions::Blocks::kFit}) {
    Bytes checked;
    textform::TextError fault;
    if (!BuildOfText(text, &checked, &fault, blocks)) {
      if (fault.line < 1 || fault.column < 1 || fault.what.empty()) return "a fault without a place or a reason";
      continue;
    }
    msg::DemoReader reader;
    reader.OpenMemory({checked.data(), checked.size()});
    msg::Block b;
    Bytes messages;
    while (reader.Next(&b)) {
      if (b.length == 0 || b.length > 64000) return "--build wrote a block of length " + std::to_string(b.length);
      messages.insert(messages.end(), b.messages.data, b.messages.data + b.messages.size);
    }
    if (blocks == textform::BuildOptions::Blocks::kRefuse && checked != built) return "--build changed the blocks";
    msg::DemoReader kept;
    kept.OpenMemory({built.data(), built.size()});
    Bytes all;
    while (kept.Next(&b)) all.insert(all.end(), b.messages.data, b.messages.data + b.messages.size);
    if (messages != all) return "--fit-blocks changed the message bytes";
  }
  return {};
}

}  // namespace kel::fuzz
