// The simulated board as the board server and the register windows see it: registers,
// modes, transmission, acceptance filtering, buffering and error state.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "sim/board/can_module.h"
#include "sim/board/can_registers.h"
#include "sim/board/sim_board.h"
#include "tests/sim/board/test_nodes.h"

using namespace BoardSim;
using namespace BoardSim::CanReg;
using namespace std::chrono_literals;
using BoardSimTest::ExtFrame;
using BoardSimTest::StdFrame;
using BoardSimTest::TTestNode;

namespace {

// A default-constructed time point of TClock. Each test measures its Advance calls from this
// point, so a timestamp like kT0 + 10ms is plain elapsed simulated time.
constexpr TClock::time_point kT0{};

// Reads one register through the same ReadRegisters path the register windows use. The 0xEE preset
// means a refused read returns that filler rather than an uninitialised byte, and the EXPECT_TRUE
// records the refusal.
uint8_t Reg(TSimBoard& board, uint32_t address) {
  uint8_t value = 0xEE;
  EXPECT_TRUE(board.ReadRegisters(address, &value, 1));
  return value;
}

// Writes one byte and only checks that the write was accepted. The board may keep only some of the
// bits, so callers read the value back to see what stuck.
void SetReg(TSimBoard& board, uint32_t address, uint8_t value) {
  EXPECT_TRUE(board.WriteRegisters(address, &value, 1));
}

// The four identifier registers (SIDH, SIDL, EIDH, EIDL) of a filter or buffer.
std::array<uint8_t, 4> IdRegs(uint32_t id, bool extended) {
  // For an extended identifier, the top 11 of its 29 bits form the standard part and the low 18
  // bits form the extended part. For a standard identifier the whole value is the standard part.
  const uint32_t sid = extended ? id >> 18 : id;
  const uint32_t eid = extended ? id & 0x3FFFF : 0;
  // The low three standard bits go into SIDL bits 7-5, and bit 3 marks an extended identifier.
  // Extended bits 17-16 fill the low two bits of SIDL. Example: standard 0x123 gives SIDH 0x24 and
  // SIDL 3 << 5 = 0x60, as the remote-frame case below expects.
  return {static_cast<uint8_t>(sid >> 3),
          static_cast<uint8_t>(((sid & 7) << 5) | (extended ? 0x08 : 0) | (eid >> 16)),
          static_cast<uint8_t>(eid >> 8), static_cast<uint8_t>(eid)};
}

// Collects every output of CanReqRead. In these tests Result is 0 for a frame, -1 for an empty
// buffer and -3 for a refused argument.
struct TRead {
  int Result = 0;
  uint32_t Id = 0, Flags = 0, Length = 0;
  std::array<uint8_t, 8> Data{};
};

// A successful read also releases the buffer, so calling this twice on the same buffer shows
// whether anything was left.
TRead ReadFrame(TSimBoard& board, uint32_t buffer) {
  TRead r;
  r.Result = board.CanReqRead(buffer, r.Id, r.Flags, r.Length, r.Data.data());
  return r;
}

// Turns the frame's Extended and Remote booleans into driver flags. The length is passed
// separately, so a case can send exactly the frame's Dlc.
int Write(TSimBoard& board, const TCanFrame& frame, uint32_t length) {
  const uint32_t flags = (frame.Extended ? kDriverFlagExtended : 0) | (frame.Remote ? kDriverFlagRemote : 0);
  return board.CanWrite(frame.Id, flags, length, frame.Data.data());
}

// ---- register file -------------------------------------------------------------------------

TEST(SimBoardRegistersTest, AccessOutsideTheRegisterFileIsRefused) {
  // Each case is refused as a whole, even where part of the range lies inside the 256-byte
  // register file.
  struct Case { const char* name; uint32_t address, count; };
  // 0xFFFFFFFF + 2 wraps to 1 in 32-bit arithmetic, so an end check written as address + count <=
  // 256 would pass. This case requires the range check to cope with the wrap.
  const Case cases[] = {{"count 0", 0, 0},
                        {"one past the end", 0, 257},
                        {"ends past the end", 255, 2},
                        {"starts past the end", 256, 1},
                        {"address + count wraps 32 bits", 0xFFFFFFFF, 2}};
  TSimBoard board;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 0x5A pattern that any partial copy by a refused read would disturb.
    std::vector<uint8_t> data(300, 0x5A);
    EXPECT_FALSE(board.ReadRegisters(c.address, data.data(), c.count));
    EXPECT_EQ(data, std::vector<uint8_t>(300, 0x5A));
    // The same 0x5A bytes are offered for writing. If any refused write stored them, CANCON would
    // no longer read 0x80 below.
    EXPECT_FALSE(board.WriteRegisters(c.address, data.data(), c.count));
  }
  EXPECT_EQ(Reg(board, kCancon), 0x80);  // the refused writes changed nothing
  std::array<uint8_t, 256> all{};
  // The full file, from address 0 to 255, is a valid range, and so is the single last byte.
  EXPECT_TRUE(board.ReadRegisters(0, all.data(), 256));
  EXPECT_TRUE(board.ReadRegisters(255, all.data(), 1));
  // A null buffer is refused even when the range itself is valid.
  EXPECT_FALSE(board.ReadRegisters(0, nullptr, 1));
}

TEST(SimBoardRegistersTest, PowerOnAndResetValues) {
  TSimBoard board;
  // Constructing the board queues the banner as unsolicited text, the same text ResetBoard queues
  // again below.
  EXPECT_EQ(board.TakeUnsolicitedText(), TSimBoard::kBanner);
  std::array<uint8_t, 256> powerOn{};
  ASSERT_TRUE(board.ReadRegisters(0, powerOn.data(), 256));
  // Compares every address against the power-on image: all zero except the mode registers, their
  // mirrors and IPR3.
  for (uint32_t address = 0; address < 256; ++address) {
    uint8_t expected = 0;
    if (address == kCancon || address == kCanstat || (address >= 32 && address < 96 && address % 16 >= 14))
      expected = 0x80;  // CANSTAT, CANCON and their copies: configuration mode
    // IPR3 powers on with all bits set.
    if (address == kIpr3) expected = 0xFF;
    EXPECT_EQ(powerOn[address], expected) << "address " << address;
  }

  // Changes the board in three ways (bus on, a queued frame, a changed PIE3) so the reset has
  // something to undo.
  board.BusOn();
  board.CanWrite(0x123, 0, 1, std::array<uint8_t, 8>{7}.data());
  SetReg(board, kPie3, 0x3F);
  board.ResetBoard();
  std::array<uint8_t, 256> afterReset{};
  ASSERT_TRUE(board.ReadRegisters(0, afterReset.data(), 256));
  // After the reset the whole 256-byte image equals power-on, including the CANSTAT and CANCON
  // mirrors and the cleared transmit request.
  EXPECT_EQ(afterReset, powerOn);
  EXPECT_EQ(board.TakeUnsolicitedText(), TSimBoard::kBanner);
}

TEST(SimBoardRegistersTest, WritesKeepReadOnlyAndUnimplementedBits) {
  // All ones written in configuration mode; what reads back is what software can set.
  struct Case { const char* name; uint32_t address; uint8_t readBack; };
  // The read-back values show which bits stick. Filter SIDL keeps 0xEB, dropping bits 4 and 2.
  // Mask SIDL keeps 0xE3, which also drops the EXIDEN bit 3. RXB0CON 0x66 keeps RXM (bits 6-5) and
  // bits 2-1.
  const Case cases[] = {
      {"filter SIDH", 0, 0xFF},
      {"filter SIDL: EXIDEN, no bits 4 and 2", 1, 0xEB},
      {"mask SIDL: no EXIDEN", 25, 0xE3},
      {"TXB0CON: TXREQ and TXPRI only", kTxb0, 0x0B},
      {"TXB2 SIDL", kTxb2 + kBufSidl, 0xEB},
      {"TXB1 DLC: TXRTR and length", kTxb1 + kBufDlc, 0x4F},
      {"TXB0 D7", kTxb0 + kBufData + 7, 0xFF},
      {"RXB0CON: RXM, RXB0DBEN and its JTOFF copy; RXFUL not settable", kRxb0, 0x66},
      {"RXB1CON: RXM only", kRxb1, 0x60},
      {"RXB0 SIDH read-only", kRxb0 + kBufSidh, 0x00},
      {"RXB1 D0 read-only", kRxb1 + kBufData, 0x00},
      {"CANSTAT read-only", kCanstat, 0x80},
      {"CANSTAT copy in a transmit block", kTxb0 + 14, 0x80},
      {"CANCON copy in a transmit block", kTxb0 + 15, 0x80},
      {"BRGCON1", kBrgcon1, 0xFF},
      {"BRGCON3: WAKFIL and PHSEG2", kBrgcon3, 0x47},
      {"CIOCON: upper nibble", kCiocon, 0xF0},
      {"COMSTAT: flags cannot be set", kComstat, 0x00},
      {"RXERRCNT read-only", kRxerrcnt, 0x00},
      {"TXERRCNT read-only", kTxerrcnt, 0x00},
      {"PIR3", kPir3, 0xFF},
      {"unimplemented address", 140, 0x00},
      {"last address", 255, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh board per case starts in configuration mode, so filter, mask and bit-timing
    // registers accept the write.
    TSimBoard board;
    SetReg(board, c.address, 0xFF);
    EXPECT_EQ(Reg(board, c.address), c.readBack);
  }
}

TEST(SimBoardRegistersTest, FiltersMasksAndBitTimingOnlyInConfigurationMode) {
  struct Case { const char* name; uint32_t address; uint8_t value; bool hiddenOutside; };
  // Filters and masks read as zero outside configuration mode (hiddenOutside). BRGCON and CIOCON
  // stay readable there but ignore writes.
  const Case cases[] = {
      {"RXF0 SIDH", 0, 0x12, true},     {"RXF5 SIDL", 21, 0x2B, true},
      {"RXM1 EIDL", 31, 0x5A, true},    {"RXM0 SIDL", 25, 0x23, true},
      {"BRGCON1", kBrgcon1, 0x45, false}, {"BRGCON2", kBrgcon2, 0xB6, false},
      {"BRGCON3", kBrgcon3, 0x05, false}, {"CIOCON", kCiocon, 0x30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    SetReg(board, c.address, c.value);
    EXPECT_EQ(Reg(board, c.address), c.value);
    // Leaves configuration mode without CanInit's register setup, so the value just written is
    // still stored.
    board.BusOnNoInit();
    SetReg(board, c.address, 0);  // ignored outside configuration mode
    EXPECT_EQ(Reg(board, c.address), c.hiddenOutside ? 0 : c.value);
    // Back in configuration mode the stored value reads again. Hiding therefore masks the read
    // without clearing the register.
    board.BusOff();
    EXPECT_EQ(Reg(board, c.address), c.value);
  }
}

TEST(SimBoardRegistersTest, RequestedModeIsReportedAtOnce) {
  struct Case { uint8_t cancon; uint8_t canstat; };
  // The mode is the top three bits of CANCON. Requests 0x00 through 0x80 are reported unchanged.
  // 0xA0, 0xC0 and 0xEE all report configuration mode 0x80, while CANCON reads back exactly what
  // was written.
  const Case cases[] = {{0x00, 0x00}, {0x20, 0x20}, {0x40, 0x40}, {0x60, 0x60},
                        {0x80, 0x80}, {0xA0, 0x80}, {0xC0, 0x80}, {0xEE, 0x80}};
  // One board serves all cases, so each write switches directly from the previous case's mode
  // without any Advance.
  TSimBoard board;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancon);
    SetReg(board, kCancon, c.cancon);
    EXPECT_EQ(Reg(board, kCanstat), c.canstat);
    EXPECT_EQ(Reg(board, kCancon), c.cancon);
  }
}

TEST(SimBoardRegistersTest, DriverCallsSetModeAndSetUp) {
  struct Case {
    const char* name;
    // A pointer to a member function, so one loop can run each driver entry point on its own fresh
    // board.
    void (TSimBoard::*call)();
    uint8_t canstat;
    std::array<uint8_t, 3> brgcon;
  };
  // Only CanInit and BusOn load the bit-timing bytes 0x04, 0xB6, 0x04. CanExit leaves the
  // controller in disable mode 0x20, and the remaining calls keep the power-on zeros.
  const Case cases[] = {
      {"CanInit", &TSimBoard::CanInit, 0x80, {0x04, 0xB6, 0x04}},
      {"CanExit", &TSimBoard::CanExit, 0x20, {0, 0, 0}},
      {"BusOn", &TSimBoard::BusOn, 0x00, {0x04, 0xB6, 0x04}},
      {"BusOnNoInit", &TSimBoard::BusOnNoInit, 0x00, {0, 0, 0}},
      {"BusOff", &TSimBoard::BusOff, 0x80, {0, 0, 0}},
      {"InitBoard", &TSimBoard::InitBoard, 0x80, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    (board.*c.call)();
    EXPECT_EQ(Reg(board, kCanstat), c.canstat);
    std::array<uint8_t, 3> brgcon{};
    ASSERT_TRUE(board.ReadRegisters(kBrgcon1, brgcon.data(), 3));
    EXPECT_EQ(brgcon, c.brgcon);
  }
}

TEST(SimBoardRegistersTest, CanInitAcceptsEverythingWithDoubleBuffering) {
  TSimBoard board;
  board.CanInit();
  std::array<uint8_t, 32> filters{};
  ASSERT_TRUE(board.ReadRegisters(0, filters.data(), 32));
  // After CanInit all filter and mask bytes are zero except the EXIDEN bit in SIDL of RXF1, RXF3
  // and RXF5. Zero masks compare no identifier bits.
  std::array<uint8_t, 32> expected{};
  expected[4 + 1] = expected[12 + 1] = expected[20 + 1] = 0x08;  // RXF1, RXF3, RXF5 extended
  EXPECT_EQ(filters, expected);
  EXPECT_EQ(Reg(board, kRxb0), 0x06);  // RXB0DBEN and JTOFF
  EXPECT_EQ(Reg(board, kRxb1), 0x00);

  // A board built with a 16 MHz clock still reaches 125000 bit/s after CanInit. The timing values
  // CanInit writes therefore depend on the clock given to the constructor.
  TSimBoard slow(16000000);
  slow.CanInit();
  EXPECT_EQ(slow.Can().BitRate(), 125000u);
}

TEST(SimBoardRegistersTest, BusOnKeepsWhatWasWrittenAfterCanInitUntilAReset) {
  TSimBoard board;
  board.CanInit();
  const std::array<uint8_t, 3> fast{0x00, 0xBF, 0x07};  // 500 kbit/s at 25 MHz
  // Overwrites CanInit's bit timing between CanInit and BusOn.
  ASSERT_TRUE(board.WriteRegisters(kBrgcon1, fast.data(), 3));
  board.BusOn();
  // BusOn does not reload the timing, so the rate comes from the bytes just written.
  EXPECT_EQ(board.Can().BitRate(), 500000u);
  EXPECT_EQ(Reg(board, kCanstat), 0x00);
  // ResetBoard brings back the power-on image, so the next BusOn loads its own timing again.
  board.ResetBoard();
  board.BusOn();
  EXPECT_EQ(board.Can().BitRate(), 125000u) << "a reset board is set up again";
}

// ---- transmit and receive ------------------------------------------------------------------

// Filters and masks for the acceptance cases: RXB0 compares every identifier bit, RXB1
// ignores the low four bits of the standard identifier part.
struct TFilterSetUp {
  // Raw RXM field values, shifted into bits 6-5 of RXB0CON and RXB1CON. In the cases below, 3
  // receives everything, 1 takes standard frames only and 2 takes extended frames only.
  uint8_t rxm0 = 0, rxm1 = 0;
};

void SetUpFilters(TSimBoard& board, const TFilterSetUp& setUp) {
  // Standard and extended filters alternate. Filter f occupies the four bytes at 4*f, so RXF0-RXF5
  // fill addresses 0-23 and the masks follow at kMask0. RXF0 and RXF1 feed RXB0, and RXF2-RXF5
  // feed RXB1.
  const std::array<std::pair<uint32_t, bool>, 6> filters = {{{0x100, false}, {0x12345678, true},
                                                             {0x200, false}, {0x00ABCDEF, true},
                                                             {0x300, false}, {0x1FFFFFFF, true}}};
  for (unsigned f = 0; f < filters.size(); ++f) {
    const auto regs = IdRegs(filters[f].first, filters[f].second);
    ASSERT_TRUE(board.WriteRegisters(4 * f, regs.data(), 4));
  }
  // RXM0 sets every implemented bit. RXM1 clears SIDH bit 0 and the three standard bits of SIDL,
  // so the low four standard-identifier bits are ignored. Example: 0x20F differs from RXF2's 0x200
  // only in those bits and is accepted.
  const std::array<uint8_t, 8> masks = {0xFF, 0xE3, 0xFF, 0xFF, 0xFE, 0x03, 0xFF, 0xFF};
  ASSERT_TRUE(board.WriteRegisters(kMask0, masks.data(), 8));
  SetReg(board, kRxb0, static_cast<uint8_t>(setUp.rxm0 << 5));
  SetReg(board, kRxb1, static_cast<uint8_t>(setUp.rxm1 << 5));
}

TEST(SimBoardReceiveTest, LoopbackFramesAreFilteredIntoTheirBuffer) {
  struct Case {
    const char* name;
    TCanFrame frame;
    TFilterSetUp setUp;
    int buffer;  // -1: rejected
    uint8_t filterHit;
  };
  // The frame 0x1FC3FFFF has standard part 0x7F0 and matches RXF5's 0x7FF under RXM1. The frame
  // 0x100 << 18 has standard part 0x100, equal to RXF0, yet is refused because its extended marker
  // differs. In standard-only mode the marker is not compared, so 0x7FF hits the extended filter
  // RXF5.
  const Case cases[] = {
      {"standard, RXF0", StdFrame(0x100, {1, 2, 3}), {}, 0, 0},
      {"extended, RXF1", ExtFrame(0x12345678, {9}), {}, 0, 1},
      {"standard, exact mask refuses one bit off", StdFrame(0x101), {}, -1, 0},
      {"standard, masked bits ignored, RXF2", StdFrame(0x20F), {}, 1, 2},
      {"standard, RXF4", StdFrame(0x30A, {4, 5}), {}, 1, 4},
      {"extended, RXF3", ExtFrame(0x00ABCDEF), {}, 1, 3},
      {"extended, RXF5", ExtFrame(0x1FFFFFFF, {1, 2, 3, 4, 5, 6, 7, 8}), {}, 1, 5},
      {"extended, RXF5 with masked base bits", ExtFrame(0x1FC3FFFF), {}, 1, 5},
      {"standard frame never matches an extended filter", StdFrame(0x7FF), {}, -1, 0},
      {"extended frame never matches a standard filter", ExtFrame(0x100u << 18), {}, -1, 0},
      {"RXB0 receive-all takes anything", StdFrame(0x555), {3, 0}, 0, 0},
      {"RXB1 standard-only refuses extended", ExtFrame(0x1FFFFFFF), {0, 1}, -1, 0},
      {"RXB1 standard-only compares filters by identifier bits", StdFrame(0x7FF), {0, 1}, 1, 5},
      {"RXB1 extended-only refuses standard", StdFrame(0x20F), {0, 2}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    SetUpFilters(board, c.setUp);
    // Loopback mode returns the board's own frames without any other node.
    SetReg(board, kCancon, 0x40);  // loopback
    // CanWrite only queues the frame. Nothing is transmitted or received until Advance runs.
    ASSERT_EQ(Write(board, c.frame, c.frame.Dlc), 0);
    board.Advance(kT0);
    EXPECT_EQ(Reg(board, kTxb2) & kTxReq, 0);  // sent, even though nobody else listens
    EXPECT_EQ(Reg(board, kTxerrcnt), 0);
    const uint8_t con0 = Reg(board, kRxb0);
    const uint8_t con1 = Reg(board, kRxb1);
    EXPECT_EQ(con0 & kRxFul, c.buffer == 0 ? kRxFul : 0);
    EXPECT_EQ(con1 & kRxFul, c.buffer == 1 ? kRxFul : 0);
    if (c.buffer < 0) continue;
    const uint8_t con = c.buffer == 0 ? con0 : con1;
    // RXB0 reports the hit filter in bit 0 alone; RXB1 uses bits 2-0, giving filter numbers 2-5.
    EXPECT_EQ(con & (c.buffer == 0 ? 0x01 : 0x07), c.filterHit);
    // The receive interrupt flag of the buffer that took the frame is set in PIR3.
    EXPECT_EQ(Reg(board, kPir3) & (c.buffer == 0 ? kRxb0If : kRxb1If), c.buffer == 0 ? kRxb0If : kRxb1If);
    const TRead r = ReadFrame(board, static_cast<uint32_t>(c.buffer));
    EXPECT_EQ(r.Result, 0);
    EXPECT_EQ(r.Id, c.frame.Id);
    EXPECT_EQ(r.Flags, c.frame.Extended ? kDriverFlagExtended : 0u);
    EXPECT_EQ(r.Length, c.frame.Dlc);
    EXPECT_EQ(r.Data, c.frame.Data);
    EXPECT_EQ(Reg(board, RxBufferAddress(static_cast<unsigned>(c.buffer))) & kRxFul, 0);  // released
    // The buffer was released by the read, so a second read finds nothing.
    EXPECT_EQ(ReadFrame(board, static_cast<uint32_t>(c.buffer)).Result, -1);
  }
}

TEST(SimBoardReceiveTest, BufferRegistersDecodeAsTheBufferWindowsDo) {
  // Bytes 1-5 of a transmit buffer after CanWrite, and of RXB0 after the frame came back
  // through loopback: SIDH, SIDL, EIDH, EIDL, DLC.
  struct Case {
    const char* name;
    TCanFrame frame;
    std::array<uint8_t, 5> tx, rx;
    uint8_t rxControlRtr;
    uint32_t flags;
  };
  // A standard remote frame with length 2: the DLC register becomes 0x40 | 2 = 0x42. On receipt
  // SIDL gains bit 4 (0x60 becomes 0x70) and RXB0CON gains the RTR bit. The extended remote frame
  // gets the RTR bit only.
  TCanFrame stdRemote = StdFrame(0x123);
  stdRemote.Remote = true;
  stdRemote.Dlc = 2;
  TCanFrame extRemote = ExtFrame(0x1FFFFFFF);
  extRemote.Remote = true;
  const Case cases[] = {
      {"standard 0x7FF, 8 bytes", StdFrame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}),
       {0xFF, 0xE0, 0, 0, 0x08}, {0xFF, 0xE0, 0, 0, 0x08}, 0, 0},
      {"extended all ones", ExtFrame(0x1FFFFFFF), {0xFF, 0xEB, 0xFF, 0xFF, 0x00},
       {0xFF, 0xEB, 0xFF, 0xFF, 0x00}, 0, kDriverFlagExtended},
      {"standard remote: SRR and RXRTR", stdRemote, {0x24, 0x60, 0, 0, 0x42},
       {0x24, 0x70, 0, 0, 0x42}, kRxRtrRo, kDriverFlagRemote},
      {"extended remote: RXRTR only", extRemote, {0xFF, 0xEB, 0xFF, 0xFF, 0x40},
       {0xFF, 0xEB, 0xFF, 0xFF, 0x40}, kRxRtrRo, kDriverFlagRemote | kDriverFlagExtended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    board.CanInit();
    ASSERT_EQ(Write(board, c.frame, c.frame.Dlc), 0);
    std::array<uint8_t, 16> tx{};
    ASSERT_TRUE(board.ReadRegisters(kTxb2, tx.data(), 16));
    // The first CanWrite uses TXB2 at the highest priority, 3.
    EXPECT_EQ(tx[0], kTxReq | 3);
    EXPECT_EQ((std::array<uint8_t, 5>{tx[1], tx[2], tx[3], tx[4], tx[5]}), c.tx);
    // Loopback is selected only after queueing, to show that a request made in configuration mode
    // goes out once the mode allows it.
    SetReg(board, kCancon, 0x40);
    board.Advance(kT0);
    std::array<uint8_t, 16> rx{};
    ASSERT_TRUE(board.ReadRegisters(kRxb0, rx.data(), 16));
    // The double-buffer bits come from CanInit. Bit 0 is set for extended frames because, after
    // CanInit, those frames hit the extended filter RXF1.
    EXPECT_EQ(rx[0], kRxFul | kRxb0DbEn | kRxb0JtOff | c.rxControlRtr | (c.frame.Extended ? 1 : 0));
    EXPECT_EQ((std::array<uint8_t, 5>{rx[1], rx[2], rx[3], rx[4], rx[5]}), c.rx);
    // Data starts at offset 6 of a buffer block, so D7 sits at offset 13.
    EXPECT_EQ(rx[6 + 7], c.frame.Data[7]);
    EXPECT_EQ(rx[14], 0x40);  // CANSTAT: loopback, no interrupt enabled
    const TRead r = ReadFrame(board, 0);
    EXPECT_EQ(r.Flags, c.flags);
    EXPECT_EQ(r.Id, c.frame.Id);
    EXPECT_EQ(r.Length, c.frame.Dlc);
  }
}

TEST(SimBoardReceiveTest, DoubleBufferingAndOverflow) {
  struct Case {
    const char* name;
    bool doubleBuffer;
    uint8_t comstat;
    uint32_t second;  // identifier read from RXB1, 0 when RXB1 stays empty
    // The buffer whose read carries kDriverFlagOverrun, matching the overflow bit that was set in
    // COMSTAT.
    int overrunBuffer;
    const char* text;
  };
  const Case cases[] = {
      {"double buffered: second frame rolls over, third is lost", true, kRxb1Ovfl, 2, 1,
       "CAN: receive buffer 1 overflow\r\n"},
      {"single buffered: second and third are lost", false, kRxb0Ovfl, 0, 0,
       "CAN: receive buffer 0 overflow\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    board.TakeUnsolicitedText();
    board.CanInit();
    // Clearing RXB0CON drops RXB0DBEN, so a full RXB0 no longer passes the next frame on to RXB1.
    if (!c.doubleBuffer) SetReg(board, kRxb0, 0x00);
    SetReg(board, kCancon, 0x40);
    // All three frames go out in one Advance. With double buffering, frame 1 fills RXB0, frame 2
    // rolls into RXB1 and frame 3 is lost (RXB1OVFL). With single buffering, frames 2 and 3 are
    // both lost (RXB0OVFL).
    for (uint32_t id : {1u, 2u, 3u}) ASSERT_EQ(board.CanWrite(id, 0, 1, std::array<uint8_t, 8>{}.data()), 0);
    board.Advance(kT0);
    EXPECT_EQ(Reg(board, kComstat), c.comstat);
    EXPECT_EQ(board.TakeUnsolicitedText(), c.text);  // one line, although two frames may be lost
    if (c.doubleBuffer) {
      EXPECT_EQ(Reg(board, kRxb1) & 0x07, 0);  // rolled over from RXF0
    }

    const TRead first = ReadFrame(board, 0);
    EXPECT_EQ(first.Result, 0);
    EXPECT_EQ(first.Id, 1u);  // queued order kept: frame 1 went first
    // The overrun mark is handed out with the read of the buffer that overflowed; the other
    // buffer's read has none.
    EXPECT_EQ(first.Flags, c.overrunBuffer == 0 ? kDriverFlagOverrun : 0u);
    const TRead second = ReadFrame(board, 1);
    EXPECT_EQ(second.Result, c.second != 0 ? 0 : -1);
    if (c.second != 0) {
      EXPECT_EQ(second.Id, c.second);
      EXPECT_EQ(second.Flags, c.overrunBuffer == 1 ? kDriverFlagOverrun : 0u);
    }
    EXPECT_EQ(Reg(board, kComstat), 0);  // reported once, then cleared

    // With room again, the next frame arrives without an overrun mark.
    ASSERT_EQ(board.CanWrite(4, 0, 0, nullptr), 0);
    board.Advance(kT0);
    const TRead next = ReadFrame(board, 0);
    EXPECT_EQ(next.Id, 4u);
    EXPECT_EQ(next.Flags, 0u);
  }
}

TEST(SimBoardReceiveTest, OverflowBitsClearOnlyWhenWrittenZero) {
  TSimBoard board;
  board.CanInit();
  SetReg(board, kRxb0, 0x00);
  SetReg(board, kCancon, 0x40);
  for (uint32_t id : {1u, 2u}) board.CanWrite(id, 0, 0, nullptr);
  board.Advance(kT0);
  ASSERT_EQ(Reg(board, kComstat), kRxb0Ovfl);
  // Writing 1 to a set overflow bit keeps it set.
  SetReg(board, kComstat, 0xFF);  // what the status window's read-modify-write does for "keep"
  EXPECT_EQ(Reg(board, kComstat), kRxb0Ovfl);
  // 0x7F writes a zero only to bit 7, and that clears the overflow flag.
  SetReg(board, kComstat, 0x7F);
  EXPECT_EQ(Reg(board, kComstat), 0);
}

// ---- the bus -------------------------------------------------------------------------------

TEST(SimBoardBusTest, NormalModeReachesOtherNodesInQueuedOrder) {
  TSimBoard board;
  // The node runs at 125000 bit/s, the rate BusOn sets up, so it understands the board.
  TTestNode node(125000);
  board.Bus().Attach(node);
  board.BusOn();
  const std::array<uint8_t, 8> data = {1, 2, 3, 4, 5, 6, 7, 8};
  // Each CanWrite takes the next buffer at a lower TXPRI than the frames already pending. Frames
  // therefore leave in queued order, not in identifier order.
  for (uint32_t id : {0x300u, 0x100u, 0x200u}) ASSERT_EQ(board.CanWrite(id, 0, 8, data.data()), 0);
  // -2 means every transmit buffer holds a pending request.
  EXPECT_EQ(board.CanWrite(0x400, 0, 8, data.data()), -2);  // all three buffers taken
  board.Advance(kT0);
  board.Advance(kT0 + std::chrono::milliseconds(10));  // time for the frames after the first
  ASSERT_EQ(node.Received.size(), 3u);
  EXPECT_EQ(node.Received[0].Id, 0x300u);
  EXPECT_EQ(node.Received[1].Id, 0x100u);
  EXPECT_EQ(node.Received[2].Id, 0x200u);
  EXPECT_EQ(node.Received[2].Data, data);
  // Exactly the three transmit-done flags are set, one per buffer.
  EXPECT_EQ(Reg(board, kPir3), kTxb0If | kTxb1If | kTxb2If);
  for (uint8_t address : {kTxb0, kTxb1, kTxb2}) EXPECT_EQ(Reg(board, address) & kTxReq, 0);
}

TEST(SimBoardBusTest, CanWriteQueuesBehindFramesPendingAtLowestPriority) {
  TSimBoard board;
  TTestNode node(125000);
  board.Bus().Attach(node);
  board.CanInit();
  const auto id = IdRegs(0x1, false);
  ASSERT_TRUE(board.WriteRegisters(kTxb1 + kBufSidh, id.data(), 4));
  SetReg(board, kTxb1 + kBufDlc, 0);
  // The pending TXB1 request holds the lowest priority, 0, so CanWrite cannot rank its own frame
  // below it.
  SetReg(board, kTxb1, kTxReq);  // TXPRI 0: nothing can be put below it
  // In this state CanWrite falls back to TXB0 at priority 0, as the next expectation checks.
  ASSERT_EQ(board.CanWrite(0x2, 0, 0, nullptr), 0);
  EXPECT_EQ(Reg(board, kTxb0), kTxReq);  // the buffer that loses the tie, not TXB2
  // Goes on the bus without CanInit's setup, so the hand-written TXB1 request stays as it is.
  board.BusOnNoInit();
  board.Advance(kT0);
  board.Advance(kT0 + std::chrono::milliseconds(10));  // time for the frames after the first
  ASSERT_EQ(node.Received.size(), 2u);
  EXPECT_EQ(node.Received[0].Id, 0x1u);
  // TXB1 wins the tie at priority 0 over TXB0, so the hand-written frame 0x1 leaves before
  // CanWrite's frame 0x2.
  EXPECT_EQ(node.Received[1].Id, 0x2u);
}

TEST(SimBoardBusTest, TransmitPriorityThenHigherBufferNumber) {
  TSimBoard board;
  TTestNode node(125000);
  board.Bus().Attach(node);
  board.BusOn();
  // TXB0 priority 1, TXB1 priority 3, TXB2 priority 1; identifier = buffer number + 1.
  const std::array<std::pair<uint8_t, uint8_t>, 3> buffers = {{{kTxb0, 1}, {kTxb1, 3}, {kTxb2, 1}}};
  for (unsigned b = 0; b < buffers.size(); ++b) {
    const auto id = IdRegs(b + 1, false);
    // Writes the identifier bytes at offset 1 of each block, skipping the control byte at offset
    // 0.
    ASSERT_TRUE(board.WriteRegisters(buffers[b].first + 1u, id.data(), 4));
    SetReg(board, buffers[b].first + kBufDlc, 0);
    // The request bit and priority go in last, so each buffer is complete before it can be picked.
    SetReg(board, buffers[b].first, static_cast<uint8_t>(kTxReq | buffers[b].second));
  }
  board.Advance(kT0);
  board.Advance(kT0 + std::chrono::milliseconds(10));  // time for the frames after the first
  ASSERT_EQ(node.Received.size(), 3u);
  EXPECT_EQ(node.Received[0].Id, 2u);  // TXB1, priority 3
  EXPECT_EQ(node.Received[1].Id, 3u);  // TXB2 before TXB0 on equal priority
  EXPECT_EQ(node.Received[2].Id, 1u);
}

TEST(SimBoardBusTest, OnlyNormalAndLoopbackModesTransmit) {
  struct Case { const char* name; uint8_t cancon; };
  // Listen-only, disable and configuration modes all hold the request without sending it and
  // without counting an error.
  const Case cases[] = {{"listen only", 0x60}, {"disable", 0x20}, {"configuration", 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    TTestNode node(125000);
    board.Bus().Attach(node);
    board.CanInit();
    SetReg(board, kCancon, c.cancon);
    ASSERT_EQ(board.CanWrite(0x55, 0, 0, nullptr), 0);
    board.Advance(kT0);
    EXPECT_TRUE(node.Received.empty());
    EXPECT_EQ(Reg(board, kTxb2), kTxReq | 3);  // still pending, no error
    EXPECT_EQ(Reg(board, kTxerrcnt), 0);
    board.BusOnNoInit();  // the request goes out once the controller is on the bus
    // The later timestamp gives the board time to send the held frame once it is on the bus.
    board.Advance(kT0 + 1ms);
    EXPECT_EQ(node.Received.size(), 1u);
  }
}

TEST(SimBoardBusTest, LoopbackFramesStayOffTheBus) {
  TSimBoard board;
  TTestNode node(125000);
  board.Bus().Attach(node);
  board.CanInit();
  SetReg(board, kCancon, 0x40);
  board.CanWrite(0x55, 0, 0, nullptr);
  // A frame the node sends while the board is in loopback mode.
  board.Bus().Send(node, StdFrame(0x66));
  board.Advance(kT0);
  EXPECT_TRUE(node.Received.empty());
  EXPECT_EQ(ReadFrame(board, 0).Id, 0x55u);
  // In loopback mode the board takes in only its own frames.
  EXPECT_EQ(ReadFrame(board, 1).Result, -1);  // the node's frame did not come in
}

TEST(SimBoardBusTest, ListenOnlyReceivesWithoutAcknowledging) {
  TSimBoard board;
  TTestNode node(125000);
  board.Bus().Attach(node);
  board.CanInit();
  SetReg(board, kCancon, 0x60);
  // The board takes the frame but does not acknowledge it. With no third node present, the sender
  // sees no acknowledgement.
  EXPECT_EQ(board.Bus().Send(node, StdFrame(0x66)), ETxResult::NotAcknowledged);
  EXPECT_EQ(ReadFrame(board, 0).Id, 0x66u);
  TTestNode fast(250000);
  board.Bus().Send(fast, StdFrame(0x67));  // garbage is noticed, but not counted
  // IRXIF is raised for the garbled frame while RXERRCNT stays at 0.
  EXPECT_EQ(Reg(board, kPir3) & kIrxIf, kIrxIf);
  EXPECT_EQ(Reg(board, kRxerrcnt), 0);
}

TEST(SimBoardBusTest, DisabledControllerWakesOnBusActivity) {
  TSimBoard board;
  TTestNode node(250000);  // any bit rate wakes it
  board.Bus().Attach(node);
  board.CanInit();
  // CanExit leaves the controller in disable mode.
  board.CanExit();
  board.Bus().Send(node, StdFrame(0x66));
  // Bus activity sets only WAKIF in PIR3 and stores no frame.
  EXPECT_EQ(Reg(board, kPir3), kWakIf);
  EXPECT_EQ(ReadFrame(board, 0).Result, -1);
}

TEST(SimBoardBusTest, DifferentBitRatesDoNotReceive) {
  struct Case { const char* name; uint32_t nodeRate; bool understood; };
  // A node at 126000 bit/s is still understood; 100000 and 250000 are not.
  const Case cases[] = {{"same rate", 125000, true},
                        {"within tolerance", 126000, true},
                        {"double rate", 250000, false},
                        {"lower rate", 100000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    TTestNode node(c.nodeRate);
    node.GiveUpUnacknowledged = true;
    board.Bus().Attach(node);
    board.BusOn();
    board.Bus().Send(node, StdFrame(0x66));  // node to board
    EXPECT_EQ(ReadFrame(board, 0).Result, c.understood ? 0 : -1);
    // Each frame the board cannot decode adds 1 to its receive error count and raises IRXIF.
    EXPECT_EQ(Reg(board, kRxerrcnt), c.understood ? 0 : 1);
    EXPECT_EQ(Reg(board, kPir3) & kIrxIf, c.understood ? 0 : kIrxIf);

    board.CanWrite(0x77, 0, 0, nullptr);  // board to node
    board.Advance(kT0);
    EXPECT_EQ(node.Received.size(), c.understood ? 1u : 0u);
    EXPECT_EQ(node.Errors, c.understood ? 0 : 1);
    // A failed transmission adds 8 to TXERRCNT and sets TXERR on the buffer.
    EXPECT_EQ(Reg(board, kTxerrcnt), c.understood ? 0 : 8);
    EXPECT_EQ(Reg(board, kTxb2) & kTxErr, c.understood ? 0 : kTxErr);
  }
}

TEST(SimBoardBusTest, AbortClearsRequestsAndSetsTxAbt) {
  TSimBoard board;
  TTestNode node(125000);
  board.Bus().Attach(node);
  board.CanInit();
  // The two frames take TXB2 at priority 3 and TXB1 at priority 2. The board is still in
  // configuration mode, so neither is sent.
  board.CanWrite(0x1, 0, 0, nullptr);
  board.CanWrite(0x2, 0, 0, nullptr);
  SetReg(board, kTxb2, 0x00);  // withdrawing one request
  // Clearing a pending request reads back as TXABT alone, with the priority bits cleared as well.
  EXPECT_EQ(Reg(board, kTxb2), kTxAbt);
  // CANCON 0x10 is normal mode with ABAT set. It aborts every remaining request, and TXB1 keeps
  // its priority 2 beside TXABT.
  SetReg(board, kCancon, 0x10);  // normal mode with ABAT: the rest
  EXPECT_EQ(Reg(board, kTxb1), kTxAbt | 2);
  board.CanWrite(0x3, 0, 0, nullptr);  // made while ABAT is still set
  board.Advance(kT0);
  EXPECT_TRUE(node.Received.empty());
  // While ABAT stays set, a new request is aborted without being sent.
  EXPECT_EQ(Reg(board, kTxb2) & (kTxReq | kTxAbt), kTxAbt);
  // Clears ABAT, leaving plain normal mode, so later requests can be sent.
  SetReg(board, kCancon, 0x00);
  board.CanWrite(0x4, 0, 0, nullptr);
  EXPECT_EQ(Reg(board, kTxb2), kTxReq | 3);  // a new request clears the old TXABT
  board.Advance(kT0);
  ASSERT_EQ(node.Received.size(), 1u);
  EXPECT_EQ(node.Received[0].Id, 0x4u);
}

TEST(SimBoardBusTest, CanWriteRefusesBadArguments) {
  struct Case { const char* name; uint32_t id, flags, length; int result; };
  // -3 marks a refused argument. The limits are 8 data bytes, 0x7FF for standard identifiers and
  // 0x1FFFFFFF for extended ones.
  const Case cases[] = {
      {"length 9", 0x1, 0, 9, -3},
      {"standard identifier over 11 bits", 0x800, 0, 0, -3},
      {"extended identifier over 29 bits", 0x20000000, kDriverFlagExtended, 0, -3},
      {"largest standard", 0x7FF, 0, 8, 0},
      {"largest extended", 0x1FFFFFFF, kDriverFlagExtended, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    EXPECT_EQ(board.CanWrite(c.id, c.flags, c.length, std::array<uint8_t, 8>{}.data()), c.result);
    // A refused CanWrite leaves TXB2 without a request.
    EXPECT_EQ(Reg(board, kTxb2) & kTxReq, c.result == 0 ? kTxReq : 0);
  }
  TSimBoard board;
  // A null data pointer is refused when the length is above zero. Elsewhere, length 0 with a null
  // pointer is accepted.
  EXPECT_EQ(board.CanWrite(1, 0, 1, nullptr), -3);
  uint32_t id = 0, flags = 0, length = 0;
  std::array<uint8_t, 8> data{};
  // Buffer number 2 is out of range (-3). An empty valid buffer gives -1 instead.
  EXPECT_EQ(board.CanReqRead(2, id, flags, length, data.data()), -3);
  EXPECT_EQ(board.CanReqRead(0, id, flags, length, data.data()), -1);
  board.CanInit();
  SetReg(board, kCancon, 0x40);
  board.CanWrite(1, 0, 0, nullptr);
  board.Advance(kT0);
  // A null destination is refused even when a frame is waiting, and the frame stays in its buffer.
  EXPECT_EQ(board.CanReqRead(0, id, flags, length, nullptr), -3);
  EXPECT_EQ(Reg(board, kRxb0) & kRxFul, kRxFul);  // the refused read took nothing
}

TEST(SimBoardTransmitReceiveTest, BufferZeroHandsOutTheRolledOverFrameOnceItIsEmpty) {
  TSimBoard board;
  board.CanInit();
  SetReg(board, kCancon, 0x40);  // loopback
  // Each send moves time to a later millisecond, so every frame is looped back in its own Advance.
  auto send = [&board](uint32_t id, int ms) {
    board.CanWrite(id, 0, 0, nullptr);
    board.Advance(kT0 + std::chrono::milliseconds(ms));
  };
  uint32_t id = 0, flags = 0, length = 0;
  std::array<uint8_t, 8> data{};
  send(1, 1);
  send(2, 2);  // buffer 0 full: rolls over into buffer 1
  // Buffer 0 still holds the first frame; frame 2 waits in RXB1.
  ASSERT_EQ(board.CanReqRead(0, id, flags, length, data.data()), 0);
  EXPECT_EQ(id, 1u);
  send(3, 3);  // lands in the emptied buffer 0, newer than the one in buffer 1
  ASSERT_EQ(board.CanReqRead(0, id, flags, length, data.data()), 0);
  EXPECT_EQ(id, 3u);
  // Reading buffer 0 returns RXB0's own frame first, then RXB1's frame once RXB0 is empty. The
  // order is 1, 3, 2, so buffer 0 alone drains both buffers.
  ASSERT_EQ(board.CanReqRead(0, id, flags, length, data.data()), 0) << "buffer 1's frame through buffer 0";
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(flags, 0u) << "nothing was lost";
  // Both buffers are now empty; frame 2 was not handed out a second time through buffer 1.
  EXPECT_EQ(board.CanReqRead(0, id, flags, length, data.data()), -1);
  EXPECT_EQ(board.CanReqRead(1, id, flags, length, data.data()), -1);
}

// ---- error state ---------------------------------------------------------------------------

TEST(SimBoardErrorTest, UnacknowledgedFramesLeadToBusOffAndRecovery) {
  TSimBoard board;
  // No node is attached, so no transmission is ever acknowledged.
  board.BusOn();
  board.TakeUnsolicitedText();
  ASSERT_EQ(board.CanWrite(0x123, 0, 0, nullptr), 0);

  struct Step { int advances; uint8_t txerrcnt; uint8_t comstat; const char* text; };
  // Each Advance makes one attempt and adds 8 to TXERRCNT. 12 attempts give 96 (warning), 16 give
  // 128 (error passive), and the 32nd would reach 256, which reads as 255 with bus-off.
  const Step steps[] = {
      {1, 8, 0x00, ""},
      {11, 88, 0x00, ""},
      {12, 96, kTxWarn | kEWarn, "CAN: error warning\r\n"},
      {16, 128, kTxBp | kTxWarn | kEWarn, "CAN: error passive\r\n"},
      {31, 248, kTxBp | kTxWarn | kEWarn, ""},
      {32, 255, kTxBo | kTxBp | kTxWarn | kEWarn, "CAN: bus-off\r\n"},
      {33, 255, kTxBo | kTxBp | kTxWarn | kEWarn, ""},  // no more attempts while bus-off
  };
  int done = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.advances);
    // Advance number n runs at n-1 ms, so the 32nd Advance, which causes bus-off, runs at 31 ms.
    for (; done < s.advances; ++done) board.Advance(kT0 + std::chrono::milliseconds(done));
    EXPECT_EQ(Reg(board, kTxerrcnt), s.txerrcnt);
    EXPECT_EQ(Reg(board, kComstat), s.comstat);
    EXPECT_EQ(board.TakeUnsolicitedText(), s.text);
    EXPECT_EQ(Reg(board, kTxb2), kTxReq | kTxErr | 3);  // retried, never given up
    EXPECT_EQ(Reg(board, kCanstat), 0x00);  // bus-off shows in COMSTAT, not as a mode
  }
  // ERRIF was raised at the error-state changes.
  EXPECT_EQ(Reg(board, kPir3) & kErrIf, kErrIf);

  // Bus-off began at the 32nd Advance (31 ms). A node joins; nothing reaches it until
  // 128 × 11 bits at 125 kbit/s (11.264 ms) have passed.
  TTestNode node(125000);
  board.Bus().Attach(node);
  // At 42 ms only 11 ms of the 11.264 ms have passed since bus-off, so the board is still off the
  // bus.
  board.Advance(kT0 + 42ms);
  EXPECT_TRUE(node.Received.empty());
  EXPECT_EQ(Reg(board, kComstat) & kTxBo, kTxBo);
  // By 43 ms the recovery time has passed. The board rejoins with zeroed counters, and the pending
  // frame reaches the node.
  board.Advance(kT0 + 43ms);
  EXPECT_EQ(node.Received.size(), 1u);
  EXPECT_EQ(Reg(board, kComstat), 0);
  EXPECT_EQ(Reg(board, kTxerrcnt), 0);
  EXPECT_EQ(Reg(board, kTxb2), kTxErr | 3);  // sent; TXERR stays until the next request
  EXPECT_EQ(board.TakeUnsolicitedText(), "CAN: error active\r\n");
}

TEST(SimBoardErrorTest, ConfigurationModeEndsBusOffAtOnce) {
  TSimBoard board;
  board.BusOn();
  board.CanWrite(0x123, 0, 0, nullptr);
  // The same 32 unacknowledged attempts as above, enough to reach bus-off.
  for (int i = 0; i < 32; ++i) board.Advance(kT0 + std::chrono::milliseconds(i));
  ASSERT_EQ(Reg(board, kComstat) & kTxBo, kTxBo);
  board.TakeUnsolicitedText();
  // Configuration mode clears bus-off, both the COMSTAT flags and the error count, without waiting
  // out the recovery time.
  board.BusOff();
  EXPECT_EQ(Reg(board, kComstat), 0);
  EXPECT_EQ(Reg(board, kTxerrcnt), 0);
  EXPECT_EQ(Reg(board, kCanstat), 0x80);
  EXPECT_EQ(board.TakeUnsolicitedText(), "");  // left the bus on request: no status line
}

TEST(SimBoardErrorTest, ReceiveErrorsCountUpAndGoodFramesDown) {
  TSimBoard board;
  TTestNode fast(250000), good(125000);
  fast.GiveUpUnacknowledged = true;
  board.Bus().Attach(fast);
  board.Bus().Attach(good);
  board.BusOn();
  board.TakeUnsolicitedText();
  // Each frame at the wrong rate adds 1, giving 130. Both status lines are queued in order as the
  // thresholds are crossed.
  for (int i = 0; i < 130; ++i) board.Bus().Send(fast, StdFrame(1));
  EXPECT_EQ(Reg(board, kRxerrcnt), 130);
  EXPECT_EQ(Reg(board, kComstat), kRxBp | kRxWarn | kEWarn);
  EXPECT_EQ(board.TakeUnsolicitedText(), "CAN: error warning\r\nCAN: error passive\r\n");
  // One good frame while error passive drops RXERRCNT from 130 to 119. RX passive clears, but
  // warning remains.
  board.Bus().Send(good, StdFrame(2));
  EXPECT_EQ(Reg(board, kRxerrcnt), 119);  // back from passive in one step
  EXPECT_EQ(Reg(board, kComstat), kRxWarn | kEWarn);
  // Once out of the passive state, each good frame lowers the count by only 1.
  board.Bus().Send(good, StdFrame(3));
  EXPECT_EQ(Reg(board, kRxerrcnt), 118);
}

// ---- robustness ----------------------------------------------------------------------------

TEST(SimBoardRobustnessTest, StatusTextStaysBoundedAndLineAligned) {
  TCanModule module(25000000);
  // Queues far more text than kMaxTextLength allows, to force the oldest lines out.
  for (int i = 0; i < 2000; ++i) module.QueueText("CAN: line " + std::to_string(i) + "\r\n");
  const std::string text = module.TakeText();
  EXPECT_LE(text.size(), TCanModule::kMaxTextLength);
  // rfind with position 0 is a starts-with check: the kept text begins at a whole line, not in the
  // middle of one.
  EXPECT_EQ(text.rfind("CAN: line", 0), 0u);
  // The newest line survives, so trimming drops text from the front.
  EXPECT_TRUE(text.ends_with("\nCAN: line 1999\r\n"));
  // TakeText empties the queue.
  EXPECT_EQ(module.TakeText(), "");
}

TEST(SimBoardRobustnessTest, RandomCommandsKeepTheBoardConsistent) {
  TSimBoard board;
  TTestNode node(125000);
  node.Echo = true;
  node.GiveUpUnacknowledged = true;
  board.Bus().Attach(node);
  // A fixed seed makes every run replay the same 20000 steps.
  std::mt19937 rng(20240611);
  std::array<uint8_t, 256> bytes{};
  auto now = kT0;
  for (int i = 0; i < 20000; ++i) {
    // Addresses up to 259 and counts up to 19 include ranges past the end of the register file,
    // which must be refused.
    const uint32_t address = rng() % 260;
    const uint32_t count = rng() % 20;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    switch (rng() % 8) {
      case 0: board.WriteRegisters(address, bytes.data(), count); break;
      case 1: board.ReadRegisters(address, bytes.data(), count); break;
      // Random identifiers, flags 0-7 and lengths 0-9 mix valid frames with refused ones.
      case 2: board.CanWrite(rng(), rng() % 8, rng() % 10, bytes.data()); break;
      case 3: {
        uint32_t id = 0, flags = 0, length = 0;
        // Buffer numbers 0-2 include the invalid 2. Any successful read must report at most 8
        // bytes.
        if (board.CanReqRead(rng() % 3, id, flags, length, bytes.data()) == 0) {
          EXPECT_LE(length, 8u);
        }
        break;
      }
      case 4: board.BusOn(); break;
      case 5: board.ResetBoard(); break;
      // Time only moves forward, by up to 5 ms per step.
      default: now += std::chrono::microseconds(rng() % 5000); board.Advance(now); break;
    }
    const uint8_t canstat = Reg(board, kCanstat);
    // The reported mode field never exceeds 4, which is configuration mode 0x80, whatever bytes
    // were written to CANCON.
    ASSERT_LE(canstat >> 5, 4) << "step " << i;
    // Bit 0 of CANCON never reads back as set, even after random writes.
    ASSERT_EQ(Reg(board, kCancon) & 0x01, 0);
  }
  // After all the random steps, the queued status text still fits the limit.
  EXPECT_LE(board.TakeUnsolicitedText().size(), TCanModule::kMaxTextLength);
}

}  // namespace
