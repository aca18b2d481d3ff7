// The simulated evaluation board as the serial protocol sees it: the firmware's commands
// on the CAN controller. The board server (which speaks the serial protocol) owns one
// model and calls it from a single thread; a model is not thread-safe.
//
// Addresses are driver addresses: the offset of a register in the controller's 256-byte
// register block (filters 0-23, masks 24-31, buffers from 32, CANSTAT 110, CANCON 111,
// BRGCON1-3 112-114, CIOCON 115, COMSTAT 116, RXERRCNT 117, TXERRCNT 118, PIE3/PIR3/IPR3
// 163-165).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace BoardSim {

using TClock = std::chrono::steady_clock;

// Driver frame flags: bit 0 remote frame, bit 1 extended identifier, bit 2 receive overrun
// (set on a received frame when the controller lost a frame before it).
inline constexpr uint32_t kDriverFlagRemote = 0x1;
inline constexpr uint32_t kDriverFlagExtended = 0x2;
inline constexpr uint32_t kDriverFlagOverrun = 0x4;

class IBoardModel {
public:
  virtual ~IBoardModel() = default;

  // Register block access. False (and nothing read or written) when address + count runs
  // past the register file or count is 0. Writes follow the chip: bits and registers that
  // are read-only, or writable only in configuration mode, keep their value.
  virtual bool ReadRegisters(uint32_t address, uint8_t* data, uint32_t count) = 0;
  virtual bool WriteRegisters(uint32_t address, const uint8_t* data, uint32_t count) = 0;

  // Power-on reset of the microcontroller: every register to its reset value, the
  // controller in configuration mode, the start-up banner queued as unsolicited text.
  virtual void ResetBoard() = 0;
  // Firmware initialisation after a reset (ports, interrupts); leaves the CAN module alone.
  virtual void InitBoard() = 0;
  // Sets the CAN module up: configuration mode, default bit timing for 125 kbit/s at the
  // board clock, filters and masks that accept every frame, double buffering on.
  // The module stays in configuration mode.
  virtual void CanInit() = 0;
  // Takes the CAN module out of use (disable mode).
  virtual void CanExit() = 0;
  // CanInit unless the module was set up since the last reset (so a bit rate or filters
  // written after CanInit stay), then normal mode (the controller joins the bus).
  virtual void BusOn() = 0;
  // Normal mode with the registers as they are.
  virtual void BusOnNoInit() = 0;
  // Configuration mode (the controller leaves the bus).
  virtual void BusOff() = 0;

  // Puts a frame in a free transmit buffer and requests its transmission.
  // 0 = queued; -2 = no free transmit buffer; -3 = bad arguments (length over 8,
  // identifier too large for its format).
  virtual int CanWrite(uint32_t id, uint32_t driverFlags, uint32_t length, const uint8_t data[8]) = 0;
  // Takes the frame out of receive buffer 0 or 1 and releases the buffer; asked for an empty
  // buffer 0, hands out buffer 1's frame instead. 0 = a frame was read; -1 = the buffer is
  // empty (for buffer 0: both are); -3 = no such buffer.
  virtual int CanReqRead(uint32_t buffer, uint32_t& id, uint32_t& driverFlags, uint32_t& length,
                         uint8_t data[8]) = 0;

  // Text the board printed on its own since the last call (banner, status lines).
  virtual std::string TakeUnsolicitedText() = 0;

  // Lets simulated time pass up to `now`: pending transmissions go onto the bus, frames
  // from other nodes arrive, status lines are printed.
  virtual void Advance(TClock::time_point now) = 0;
};

}  // namespace BoardSim
