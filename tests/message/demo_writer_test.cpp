/*
 * Tests DemoWriter, which writes a header line, framed block records and raw bytes to an output
 * stream. Its output is compared with the same demo built by TinyDemo, and it is also read back
 * with DemoReader. A block takes its angles as raw bits and its messages either as decoded message
 * values or as ready-made bytes.
 */
#include "message/demo_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "message/demo_reader.h"
#include "tiny_demo.h"

namespace kel::msg {
namespace {

using test::Bytes;

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(DemoWriterTest, WritesTheBytesOfTheSameDemoBuiltByHand) {
  test::TinyDemo demo("2\n");
  demo.AddBlock({90.0f, -1.0f, 0.5f}, {test::Time(1.0f), test::PrintMsg("hi")});
  demo.AddBlock({0, 0, 0}, {});
  demo.AddTail({0x01, 0x02});

  std::ostringstream out;
  DemoWriter writer(out);
  writer.WriteHeaderLine("2\n");
  const uint32_t angles[3] = {std::bit_cast<uint32_t>(90.0f), std::bit_cast<uint32_t>(-1.0f),
                              std::bit_cast<uint32_t>(0.5f)};
  // The writer encodes the message values itself, and the result must equal the hand-built record
  // bytes.
  EXPECT_TRUE(writer.WriteBlock(angles, {Time{std::bit_cast<uint32_t>(1.0f)}, Print{"hi"}}));
  const uint32_t zero[3] = {0, 0, 0};
  EXPECT_TRUE(writer.WriteBlock(zero, ByteSpan{}));
  const uint8_t tail[] = {0x01, 0x02};
  // Raw bytes go out with no record around them, as a damaged tail would.
  writer.WriteRaw(ByteSpan{tail, 2});
  EXPECT_TRUE(writer.Ok());
  EXPECT_EQ(BytesOf(out.str()), demo.DemoBytes());
}

TEST(DemoWriterTest, WhatItWritesReadsBackBlockForBlock) {
  std::ostringstream out;
  DemoWriter writer(out);
  writer.WriteHeaderLine("-1\n");
  // Angles are written as bits, so a NaN with payload 1 comes back bit for bit.
  const uint32_t angles[3] = {1, 2, 0x7FC00001};  // any bits, NaN included
  const Bytes messages = test::Cat({test::CameraUpdate(), test::Damage(1, 2, 3, 4, 5)});
  ASSERT_TRUE(writer.WriteBlock(angles, ByteSpan{messages.data(), messages.size()}));
  const std::string bytes = out.str();

  DemoReader reader;
  reader.OpenMemory(ByteSpan{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  Block b;
  ASSERT_TRUE(reader.Next(&b));
  EXPECT_EQ(b.length, static_cast<int32_t>(messages.size()));
  EXPECT_EQ(b.angleBits[2], 0x7FC00001u);
  EXPECT_EQ(Bytes(b.messages.data, b.messages.data + b.messages.size), messages);
  EXPECT_FALSE(reader.Next(&b));
  EXPECT_EQ(reader.Result().status, WalkStatus::kClean);
}

}  // namespace
}  // namespace kel::msg
