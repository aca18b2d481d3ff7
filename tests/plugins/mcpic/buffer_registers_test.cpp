// The buffer windows' decisions alone: the transmit encoding and what it leaves alone, both
// windows' decoding (the receive window reading an identifier as the filter window does), the
// buffer behind each selector item and the control-row bits that differ between RXB0 and RXB1.
#include "plugins/mcpic/buffer_registers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/mcpic/filter_registers.h"

using namespace mcpic_registers;

namespace {

using TBytes = std::array<uint8_t, Cvmcpic_base::kRegisterBufferSize>;

TEST(TransmitBuffer, EditsToBytesAndBack) {
  const struct {
    const char* name;
    TBufferFrame frame;  // Id, Extended, Remote, Length, Data
    TBytes bytes;        // what bytes 0-15 become from a buffer of 0xA5 with TXREQ in CON
  } cases[] = {
      {"standard 0x7FF, length 8",
       {0x7FF, false, false, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
       {0x08, 0xFF, 0xE0, 0x00, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8, 0xA5, 0xA5}},
      {"extended 0x1FFFFFFF",
       {0x1FFFFFFF, true, false, 8, {}},
       {0x08, 0xFF, 0xEB, 0xFF, 0xFF, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5, 0xA5}},
      {"remote, length 0",
       {0x123, false, true, 0, {}},
       {0x08, 0x24, 0x60, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5, 0xA5}},
      {"extended remote, EID in its bytes",
       {0x18000800 + 0x1234u * 2048, true, true, 3, {0xAA, 0xBB, 0xCC}},
       {0x08, 0x00, 0x0B, 0x12, 0x35, 0x43, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0, 0, 0xA5, 0xA5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBytes buffer;
    buffer.fill(0xA5);
    buffer[0] = 0x08;
    EncodeTransmitBuffer(c.frame, buffer);
    EXPECT_EQ(buffer, c.bytes);
    EXPECT_EQ(DecodeTransmitBuffer(buffer), c.frame);
  }
}

TEST(TransmitBuffer, EditValuesWiderThanTheirBytesAreCut) {
  TBytes buffer{};
  EncodeTransmitBuffer({0x7FF, false, false, 0x1F, {0x1FF, 0x100}}, buffer);
  EXPECT_EQ(buffer[5], 0x0F);  // the length's high bits do not reach the RTR bit
  EXPECT_EQ(buffer[6], 0xFF);
  EXPECT_EQ(buffer[7], 0x00);
}

TEST(BufferDecoding, ReceiveAndTransmitWindows) {
  const struct {
    const char* name;
    TBytes bytes;
    TBufferFrame receive, transmit;
  } cases[] = {
      {"extended frame, RXRTR",
       {0x80, 0xFF, 0xFB, 0xFF, 0xFF, 0x48, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0},
       {0x1FFFFFFF, true, true, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
       {0x1FFFFFFF, true, true, 8, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"extended frame: SRR is no remote request",
       {0x80, 0x00, 0x1B, 0x00, 0x01, 0x02, 9, 8, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x18000800, true, false, 2, {9, 8}},
       {0x18000800, true, false, 2, {9, 8}}},
      {"standard frame, SRR set",
       {0x80, 0x12, 0x70, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x93, false, true, 0, {}},
       {0x93, false, false, 0, {}}},
      {"standard frame, DLC bit 6 only",
       {0x80, 0x12, 0x60, 0x00, 0x00, 0x41, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x93, false, false, 1, {7}},
       {0x93, false, true, 1, {7}}},
      {"standard frame ignores EID bytes, length from bits 0-3",
       {0x80, 0x12, 0x63, 0x34, 0x56, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x93, false, false, 15, {}},
       {0x93, false, false, 15, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeReceiveBuffer(c.bytes), c.receive);
    EXPECT_EQ(DecodeTransmitBuffer(c.bytes), c.transmit);
    // The same identifier bytes read the same in the filter window.
    const TIdentifier filter = LoadFilter({c.bytes[1], c.bytes[2], c.bytes[3], c.bytes[4]});
    EXPECT_EQ(DecodeReceiveBuffer(c.bytes).Id, filter.Value);
    EXPECT_EQ(DecodeReceiveBuffer(c.bytes).Extended, filter.Extended);
  }
}

TEST(BufferSelection, ItemsAndControlBits) {
  const struct {
    const char* name;
    std::optional<int32_t> (*address)(int);
    int item;
    std::optional<int32_t> result;
  } items[] = {
      {"receive 0", ReceiveBufferAddress, 0, 0x60},   {"receive 1", ReceiveBufferAddress, 1, 0x50},
      {"receive 2", ReceiveBufferAddress, 2, {}},     {"receive none", ReceiveBufferAddress, -1, {}},
      {"transmit 0", TransmitBufferAddress, 0, 0x40}, {"transmit 1", TransmitBufferAddress, 1, 0x30},
      {"transmit 2", TransmitBufferAddress, 2, 0x20}, {"transmit 3", TransmitBufferAddress, 3, {}},
  };
  for (const auto& c : items) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.address(c.item), c.result);
  }
  // RXB1 has three filter-hit bits where RXB0 has one and the double-buffer controls; only the
  // control row differs.
  const auto rxb0 = ReceiveRowBits(kRXB0Address);
  const auto rxb1 = ReceiveRowBits(kRXB1Address);
  EXPECT_EQ(rxb0[0], (TRowBits{0x0F, 0x02, 0x10}));
  EXPECT_EQ(rxb1[0], (TRowBits{0x0F, 0x0F, 0x10}));
  EXPECT_TRUE(std::equal(rxb0.begin() + 1, rxb0.end(), rxb1.begin() + 1));
}

}  // namespace
