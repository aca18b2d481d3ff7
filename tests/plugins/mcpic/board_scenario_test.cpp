// The register windows' session against the simulated board, at the board link: configuration
// mode, masks and filters written and read back, loopback mode, a transmit buffer written with
// TXREQ, and the frame in the receive buffer its filter chose, counted by the CAN controller;
// a frame no filter takes stays out. The commands are those the windows send; the board link
// is the real window on the in-process board behind the real driver.
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugins/mcpic/mcpic_can.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "plugins/mcpic/mcpic_status.h"
#include "tests/plugins/mcpic/window_fixture.h"

using namespace Cvmcpic_base;

namespace {

// Register images and buffer replies from the board link, and the frames the CAN controller
// passes on.
class TRecorder {
public:
  explicit TRecorder(TMessagePort* port) : FQueue(nullptr, 0) {
    FQueue.SetHandler([this](const TKFMessage* msg) {
      if (const auto* d = msg->As<TMCPicDataMsg>()) {
        TRegisterImage image{};
        std::copy(std::begin(d->Data), std::end(d->Data), image.begin());
        if (d->MsgType == mcpReadAllRegisters) Images.push_back(image);
        if (d->MsgType == mcpReadBuffer) Buffers.push_back({d->Address, image});
      } else if (const auto* f = msg->As<TKFCanMessage>()) {
        Frames.push_back(f->ToRecord());
      }
      msg->Release();
    });
    port->Connect(&FQueue);
  }
  std::vector<TRegisterImage> Images;
  std::vector<std::pair<int32_t, TRegisterImage>> Buffers;
  std::vector<TCANMessage> Frames;

private:
  TMessageQueue FQueue;
};

// The filter window's bytes of a standard identifier: SIDH, SIDL, EIDH, EIDL.
void PutStandardId(TMCPicDataMsg& msg, int index, uint32_t id) {
  msg.Data[index] = static_cast<uint8_t>(id >> 3);
  msg.Data[index + 1] = static_cast<uint8_t>(id << 5);
  msg.Data[index + 2] = 0;
  msg.Data[index + 3] = 0;
}

// The transmit window's TXB0 for standard identifier `id` with `length` data bytes and TXREQ
// in CON. Bytes 14 and 15 carry what its map gives for the rows it does not have: zeros.
std::array<uint8_t, kRegisterBufferSize> TransmitBuffer(uint32_t id, uint8_t length) {
  std::array<uint8_t, kRegisterBufferSize> buffer{};
  buffer[0] = 0x08;
  buffer[1] = static_cast<uint8_t>(id >> 3);
  buffer[2] = static_cast<uint8_t>(id << 5);
  buffer[5] = length;
  for (uint8_t i = 0; i < length; ++i) buffer[6 + i] = static_cast<uint8_t>(id + i);
  return buffer;
}
void PutTransmitBuffer(TMCPicDataMsg& msg, const std::array<uint8_t, kRegisterBufferSize>& buffer) {
  msg.Address = 0x40;
  std::copy(buffer.begin(), buffer.end(), msg.Buffer);
}

using TBoardScenarioTest = CvTest::TMCPicBoardTest;

}  // namespace

TEST_F(TBoardScenarioTest, FiltersLoopbackAndATransmittedFrameReceivedAndCounted) {
  auto board = NewBoardLink();
  auto status = std::make_unique<mcpic_status::TMCPicStatusWindow>(nullptr);
  auto controller = std::make_unique<mcpic_can::TMCPicCanController>(nullptr);
  TMessagePort windows;  // the register windows' out-ports
  windows.Connect(board->GetInports(0));
  board->GetOutports(0)->Connect(status->GetInports(0));
  board->GetOutports(0)->Connect(controller->GetInports(0));
  controller->GetOutports(0)->Connect(board->GetInports(0));
  TRecorder replies(board->GetOutports(0));
  TRecorder counted(controller->GetOutports(1));
  ASSERT_TRUE(StartBoardLink(*board));

  const auto send = [&](TMCPicMessageType type, auto fill) {
    TMCPicDataMsg* msg = TMCPicDataMsg::Create(type);
    fill(*msg);
    windows.PostMessage(msg);
    msg->Release();
    DispatchPendingQueues();
    DispatchPendingQueues();
  };
  const auto nothing = [](TMCPicDataMsg&) {};
  // The Read button of a register window: the image it answers with.
  const auto image = [&]() {
    replies.Images.clear();
    send(mcpReadAllRegisters, nothing);
    EXPECT_EQ(replies.Images.size(), 1u);
    return replies.Images.empty() ? TRegisterImage{} : replies.Images.back();
  };
  const auto statusText = [&](const char* label) {
    return status->findChild<QLabel*>(label)->text().toStdString();
  };

  // The filter window: configuration mode, then its masks and filters.
  send(mcpInitMode, [](TMCPicDataMsg& m) { m.Data[0] = 1; });
  ASSERT_FALSE(replies.Images.empty());
  EXPECT_EQ(replies.Images.back()[0x6E] & 0xE0, 0x80) << "configuration mode";
  std::vector<uint8_t> written;
  send(mcpWriteFilters, [&written](TMCPicDataMsg& m) {
    const uint32_t ids[6] = {0x123, 0x321, 0x200, 0x201, 0x202, 0x203};  // RXF0, RXF1 | RXF2..RXF5
    for (int f = 0; f < 6; ++f) PutStandardId(m, 4 * f, ids[f]);
    PutStandardId(m, 0x18, 0x7FF);  // RXM0: every identifier bit counts
    PutStandardId(m, 0x1C, 0x7FF);  // RXM1
    written.assign(m.Data, m.Data + 0x20);
  });
  const TRegisterImage read = image();
  EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 0x20), written) << "masks and filters read back";

  // The configuration window: REQOP 2 in CANCON.
  send(mcpWriteAllRegisters, [](TMCPicDataMsg& m) {
    m.Data[0x6F] = 0x40;
    m.Mask.Include(0x6F);
  });
  ASSERT_FALSE(replies.Images.empty());
  EXPECT_EQ(replies.Images.back()[0x6E] & 0xE0, 0x40) << "loopback mode";
  EXPECT_EQ(statusText("CanStatText"), "Loopback, No interrupt");

  // The transmit window writes TXB0 with TXREQ; the frame goes round through the filters.
  const struct {
    const char* name;
    uint32_t id;
    int32_t buffer;  // the receive buffer's address; 0: no filter takes it
    uint8_t filterHit;
  } frames[] = {
      {"RXF0 into RXB0", 0x123, 0x60, 0},
      {"RXF1 into RXB0", 0x321, 0x60, 1},
      {"RXF3 into RXB1", 0x201, 0x50, 3},
      {"no filter takes it", 0x124, 0, 0},
  };
  uint32_t countedSoFar = 0;
  for (const auto& c : frames) {
    SCOPED_TRACE(c.name);
    const auto sent = TransmitBuffer(c.id, 3);
    send(mcpWriteBuffer, [&sent](TMCPicDataMsg& m) { PutTransmitBuffer(m, sent); });
    const TRegisterImage after = image();
    EXPECT_EQ(after[0x40] & 0x08, 0) << "TXREQ cleared: the frame went out";
    for (int i = 1; i < 14; ++i) EXPECT_EQ(after[0x40 + i], sent[i]) << "TXB0 byte " << i;
    EXPECT_EQ(after[0x6E] & 0xE0, 0x40) << "still in loopback mode";
    if (c.buffer == 0) {
      EXPECT_EQ(after[0x60] & 0x80, 0) << "RXB0 stays empty";
      EXPECT_EQ(after[0x50] & 0x80, 0) << "RXB1 stays empty";
    } else {
      const uint8_t hitMask = c.buffer == 0x60 ? 0x01 : 0x07;
      EXPECT_EQ(after[c.buffer] & 0x80, 0x80) << "RXFUL";
      EXPECT_EQ(after[c.buffer] & hitMask, c.filterHit) << "FILHIT";
      for (int i = 1; i < 9; ++i) EXPECT_EQ(after[c.buffer + i], sent[i]) << "byte " << i << " as sent";
      // The receive window's Read.
      replies.Buffers.clear();
      send(mcpReadBuffer, [&c](TMCPicDataMsg& m) { m.Address = c.buffer; });
      ASSERT_EQ(replies.Buffers.size(), 1u);
      EXPECT_EQ(replies.Buffers[0].first, c.buffer);
      for (int i = 0; i < 14; ++i) EXPECT_EQ(replies.Buffers[0].second[i], after[c.buffer + i]) << "byte " << i;
      ++countedSoFar;
    }
    // The CAN controller's poll takes the frame out and counts it.
    controller->Timer2Timer();
    DispatchPendingQueues();
    DispatchPendingQueues();
    controller->Timer1Timer();
    EXPECT_EQ(controller->findChild<QLabel*>("RxMsgs")->text().toStdString(), std::to_string(countedSoFar));
    if (c.buffer != 0) {
      ASSERT_FALSE(counted.Frames.empty());
      EXPECT_EQ(counted.Frames.back().Id, c.id);
      EXPECT_EQ(counted.Frames.back().Dlc, 3);
      EXPECT_EQ(counted.Frames.back().Data[0], static_cast<uint8_t>(c.id));
    }
    EXPECT_EQ(counted.Frames.size(), countedSoFar);
  }

  // The receive window's Write with RXB0's receive mode "every frame" (RXM 11): its map has no
  // rows 14 and 15 and sends zeros there, which must not end loopback mode.
  send(mcpWriteBuffer, [](TMCPicDataMsg& m) {
    m.Address = 0x60;
    m.Buffer[0] = 0x60;
  });
  EXPECT_EQ(image()[0x6E] & 0xE0, 0x40) << "still in loopback mode";
  send(mcpWriteBuffer, [](TMCPicDataMsg& m) { PutTransmitBuffer(m, TransmitBuffer(0x124, 1)); });
  const TRegisterImage all = image();
  EXPECT_EQ(all[0x60] & 0xE0, 0xE0) << "RXFUL with RXM 11: the filters no longer decide";
  EXPECT_EQ(all[0x61], 0x124 >> 3);
  EXPECT_EQ(statusText("ComstatText1"), "") << "no overflow on the way";
}
