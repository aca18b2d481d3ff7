// The simulated evaluation board: its CAN module on a virtual CAN bus, driven through the
// firmware commands of IBoardModel.
//
// The board owns its bus; other simulated nodes join it through Bus(). Simulated time
// passes only in Advance, which runs the bus: pending transmissions go out, other nodes
// send, bus-off recovery runs. Not thread-safe; the board server calls it from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/board_model.h"
#include "sim/board/can_module.h"
#include "sim/board/cvboardsim_export.h"
#include "sim/board/virtual_bus.h"

namespace BoardSim {

class CVBOARDSIM_EXPORT TSimBoard final : public IBoardModel {
public:
  static constexpr uint32_t kDefaultClockHz = 25000000;
  // Bit rate CanInit sets up.
  static constexpr uint32_t kDefaultBitRate = 125000;
  // Printed after every reset (and at power-on, i.e. construction).
  static constexpr const char* kBanner =
      "Corvane evaluation board simulator 1.0\r\nCAN module ready\r\n";

  // A board that has just been powered on: registers at their reset values, banner queued.
  explicit TSimBoard(uint32_t clockHz = kDefaultClockHz);
  ~TSimBoard() override;
  TSimBoard(const TSimBoard&) = delete;
  TSimBoard& operator=(const TSimBoard&) = delete;

  // The bus the board's controller sits on; nodes attached here must be detached before
  // they are destroyed, or outlive the board.
  TVirtualBus& Bus() { return FBus; }
  // Attaches `node` to the bus for the board's lifetime; the board owns it and detaches
  // it before the bus goes away.
  void AddNode(std::unique_ptr<ICanNode> node);
  // The CAN module itself, for inspection and for nodes that need to know its state.
  TCanModule& Can() { return FCan; }
  const TCanModule& Can() const { return FCan; }

  bool ReadRegisters(uint32_t address, uint8_t* data, uint32_t count) override;
  bool WriteRegisters(uint32_t address, const uint8_t* data, uint32_t count) override;
  void ResetBoard() override;
  void InitBoard() override;
  void CanInit() override;
  void CanExit() override;
  void BusOn() override;
  void BusOnNoInit() override;
  void BusOff() override;
  int CanWrite(uint32_t id, uint32_t driverFlags, uint32_t length, const uint8_t data[8]) override;
  int CanReqRead(uint32_t buffer, uint32_t& id, uint32_t& driverFlags, uint32_t& length,
                 uint8_t data[8]) override;
  std::string TakeUnsolicitedText() override;
  void Advance(TClock::time_point now) override;

private:
  TVirtualBus FBus;  // declared first: destroyed after the module attached to it
  TCanModule FCan;
  std::vector<std::unique_ptr<ICanNode>> FNodes;  // attached through AddNode
  bool FCanSetUp = false;  // CanInit ran since the last reset or CanExit
};

}  // namespace BoardSim
