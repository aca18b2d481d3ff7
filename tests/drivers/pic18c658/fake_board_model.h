// A board model small enough to see through: a plain register array, frames written are
// put straight into receive buffer 0, and text and call counts the test controls. The
// board server calls it from its thread while the test looks on, hence the lock.
#pragma once

#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "drivers/pic18c658/protocol.h"
#include "sim/board/board_model.h"

namespace CvTest {

class TFakeBoardModel : public BoardSim::IBoardModel {
public:
  TFakeBoardModel() {
    // Each register starts as its address XOR 0x5A, so every address holds a different value and a
    // test can tell an untouched register from a written one; register 255, for example, starts at
    // 0xA5.
    for (size_t i = 0; i < FRegs.size(); ++i) FRegs[i] = static_cast<uint8_t>(i ^ 0x5A);
  }

  bool ReadRegisters(uint32_t address, uint8_t* data, uint32_t count) override {
    std::lock_guard<std::mutex> lock(FMutex);
    // The block must lie inside the 256 registers: address 250 with count 6 ends exactly at 256
    // and is allowed, count 7 is refused, and a count of 0 is refused too.
    if (count == 0 || address + count > FRegs.size()) return false;
    std::memcpy(data, FRegs.data() + address, count);
    return true;
  }
  bool WriteRegisters(uint32_t address, const uint8_t* data, uint32_t count) override {
    std::lock_guard<std::mutex> lock(FMutex);
    if (count == 0 || address + count > FRegs.size()) return false;
    std::memcpy(FRegs.data() + address, data, count);
    // Counted only after the range check passes, so a refused write leaves this count unchanged.
    ++FWrites;
    return true;
  }
  void ResetBoard() override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FResets;
    // A reset also leaves a line of text for the board server to pick up through
    // TakeUnsolicitedText.
    FText += "reset\r\n";
  }
  void InitBoard() override {}
  void CanInit() override {}
  void CanExit() override {}
  void BusOn() override {}
  void BusOnNoInit() override {}
  void BusOff() override {}
  // Loops the frame back: it is queued with all eight data bytes whatever its length, and
  // CanReqRead hands it out again on buffer 0 in the order written.
  int CanWrite(uint32_t id, uint32_t flags, uint32_t length, const uint8_t data[8]) override {
    std::lock_guard<std::mutex> lock(FMutex);
    Pic18Protocol::TCanFrame frame;
    frame.Id = id;
    frame.Flags = flags;
    frame.Length = length;
    std::memcpy(frame.Data.data(), data, 8);
    FReceived.push_back(frame);
    return 0;
  }
  int CanReqRead(uint32_t buffer, uint32_t& id, uint32_t& flags, uint32_t& length, uint8_t data[8]) override {
    std::lock_guard<std::mutex> lock(FMutex);
    // Buffers above 1 give -3; buffer 1 never holds a frame, and buffer 0 gives -1 once the queue
    // is empty.
    if (buffer > 1) return -3;
    if (buffer == 1 || FReceived.empty()) return -1;
    const Pic18Protocol::TCanFrame frame = FReceived.front();
    FReceived.pop_front();
    id = frame.Id;
    flags = frame.Flags;
    length = frame.Length;
    std::memcpy(data, frame.Data.data(), 8);
    return 0;
  }
  std::string TakeUnsolicitedText() override {
    std::lock_guard<std::mutex> lock(FMutex);
    std::string text;
    // Swapping hands over all the text gathered so far and leaves FText empty, so each piece is
    // returned only once.
    text.swap(FText);
    return text;
  }
  void Advance(BoardSim::TClock::time_point) override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FAdvances;
  }

  // Test side.
  void QueueText(const std::string& text) {
    std::lock_guard<std::mutex> lock(FMutex);
    FText += text;
  }
  uint8_t Register(uint32_t address) {
    std::lock_guard<std::mutex> lock(FMutex);
    return FRegs.at(address);
  }
  int Writes() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FWrites;
  }
  int Resets() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FResets;
  }
  // True while text waits for the board server to take it.
  bool TextPending() {
    std::lock_guard<std::mutex> lock(FMutex);
    return !FText.empty();
  }
  size_t FramesWaiting() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FReceived.size();
  }

private:
  // Guards every field below; the board server's thread and the test's accessors both lock it.
  std::mutex FMutex;
  std::array<uint8_t, 256> FRegs{};
  std::deque<Pic18Protocol::TCanFrame> FReceived;
  std::string FText;
  int FWrites = 0;
  int FResets = 0;
  int FAdvances = 0;
};

}  // namespace CvTest
