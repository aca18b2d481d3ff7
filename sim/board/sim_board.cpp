#include "sim/board/sim_board.h"

#include "sim/board/bit_timing.h"
#include "sim/board/can_registers.h"

namespace BoardSim {

using namespace CanReg;

namespace {

bool InRange(uint32_t address, uint32_t count) noexcept {
  return count != 0 && uint64_t{address} + count <= kRegisterCount;
}

}  // namespace

TSimBoard::TSimBoard(uint32_t clockHz) : FCan(clockHz) {
  FBus.Attach(FCan);
  FCan.QueueText(kBanner);
}

TSimBoard::~TSimBoard() {
  for (const std::unique_ptr<ICanNode>& node : FNodes) FBus.Detach(*node);
  FBus.Detach(FCan);
}

void TSimBoard::AddNode(std::unique_ptr<ICanNode> node) {
  if (!node) return;
  FBus.Attach(*node);
  FNodes.push_back(std::move(node));
}

bool TSimBoard::ReadRegisters(uint32_t address, uint8_t* data, uint32_t count) {
  if (data == nullptr || !InRange(address, count)) return false;
  for (uint32_t i = 0; i < count; ++i) data[i] = FCan.Read(static_cast<uint8_t>(address + i));
  return true;
}

bool TSimBoard::WriteRegisters(uint32_t address, const uint8_t* data, uint32_t count) {
  if (data == nullptr || !InRange(address, count)) return false;
  // In address order, byte by byte, as the firmware stores them: a control register written
  // in the same call as its buffer acts on the bytes before it.
  for (uint32_t i = 0; i < count; ++i) FCan.Write(static_cast<uint8_t>(address + i), data[i]);
  return true;
}

void TSimBoard::ResetBoard() {
  FCanSetUp = false;
  FCan.Reset();
  FCan.QueueText(kBanner);
}

void TSimBoard::InitBoard() {
  // Ports and interrupt routing of the microcontroller have no simulated counterpart, and
  // the CAN module is left as the reset put it.
}

void TSimBoard::CanInit() {
  FCanSetUp = true;
  FCan.RequestMode(EOpMode::Configuration);
  const TBitTiming timing = TimingForBitRate(FCan.ClockHz(), kDefaultBitRate);
  FCan.Write(kBrgcon1, timing.Brgcon1);
  FCan.Write(kBrgcon2, timing.Brgcon2);
  FCan.Write(kBrgcon3, timing.Brgcon3);
  // Masks all zero accept any identifier; each buffer has a standard and an extended
  // filter, since a filter only takes frames of the format its EXIDEN names.
  for (uint8_t address = kFilter0; address < kMask0 + 8; ++address) FCan.Write(address, 0);
  for (unsigned filter = 1; filter < kFilterCount; filter += 2)
    FCan.Write(static_cast<uint8_t>(kFilter0 + 4 * filter + kSidl), kSidlExide);
  // Receive mode "valid frames through the filters", double buffering on; a frame already
  // waiting stays (writing RXFUL as read keeps it).
  FCan.Write(kRxb0, static_cast<uint8_t>((FCan.Read(kRxb0) & kRxFul) | kRxb0DbEn));
  FCan.Write(kRxb1, static_cast<uint8_t>(FCan.Read(kRxb1) & kRxFul));
}

void TSimBoard::CanExit() {
  FCanSetUp = false;
  FCan.RequestMode(EOpMode::Disable);
}

void TSimBoard::BusOn() {
  if (!FCanSetUp) CanInit();
  FCan.RequestMode(EOpMode::Normal);
}

void TSimBoard::BusOnNoInit() { FCan.RequestMode(EOpMode::Normal); }

void TSimBoard::BusOff() { FCan.RequestMode(EOpMode::Configuration); }

int TSimBoard::CanWrite(uint32_t id, uint32_t driverFlags, uint32_t length, const uint8_t data[8]) {
  const bool remote = (driverFlags & kDriverFlagRemote) != 0;
  if (length > 8 || (data == nullptr && length > 0 && !remote)) return -3;
  TCanFrame frame;
  frame.Id = id;
  frame.Extended = (driverFlags & kDriverFlagExtended) != 0;
  frame.Remote = remote;
  frame.Dlc = static_cast<uint8_t>(length);
  if (!frame.Remote)
    for (uint32_t i = 0; i < length; ++i) frame.Data[i] = data[i];
  return FCan.QueueTransmit(frame);
}

int TSimBoard::CanReqRead(uint32_t buffer, uint32_t& id, uint32_t& driverFlags, uint32_t& length,
                          uint8_t data[8]) {
  if (data == nullptr) return -3;
  TCanFrame frame;
  bool overrun = false;
  int result = FCan.TakeReceived(buffer, frame, overrun);
  // Asking for an empty buffer 0 hands out buffer 1's frame: a host that stops at the first
  // empty buffer would otherwise never see a frame that only buffer 1's filters took, and
  // would leave one that rolled over from a full buffer 0 (FILHIT then names filter 0 or 1;
  // once buffer 0 has been read it is the oldest frame of buffer 0's stream) behind to
  // overflow.
  if (result == -1 && buffer == 0) result = FCan.TakeReceived(1, frame, overrun);
  if (result != 0) return result;
  id = frame.Id;
  driverFlags = (frame.Remote ? kDriverFlagRemote : 0) | (frame.Extended ? kDriverFlagExtended : 0) |
                (overrun ? kDriverFlagOverrun : 0);
  length = frame.Dlc > 8 ? 8 : frame.Dlc;
  for (unsigned i = 0; i < frame.Data.size(); ++i) data[i] = frame.Data[i];
  return 0;
}

std::string TSimBoard::TakeUnsolicitedText() { return FCan.TakeText(); }

void TSimBoard::Advance(TClock::time_point now) { FBus.Advance(now); }

}  // namespace BoardSim
