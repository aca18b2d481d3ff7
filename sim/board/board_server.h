// Serves a simulated board over a byte stream (one end of a socket pair, or the master
// side of a pseudo-terminal), the way the board's firmware serves its serial line.
//
// One thread owns the model: it decodes requests, calls the model, sends the replies,
// forwards the model's unsolicited text as text frames and lets simulated time pass.
// Optionally it behaves like a real line: bytes take their transmission time at the
// board's line rate, bytes are corrupted or lost at given rates, and bytes are garbled
// while the terminal's speed differs from the board's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/board/board_endpoint.h"
#include "sim/board/board_model.h"

namespace Pic18Protocol {

struct TBoardServerOptions {
  uint32_t LineRate = 38400;  // bit/s the board's line starts at
  bool LineTiming = false;    // pace both directions at the line rate (10 bits per byte)
  double NoiseRate = 0.0;     // per byte and direction: probability that the byte is corrupted
  double DropRate = 0.0;      // per byte and direction: probability that the byte is lost
  uint32_t Seed = 1;          // seeds the noise and drop decisions
  bool Mute = false;          // the board takes bytes but never sends any
  uint32_t MaxLineRate = 0;   // fastest rate the board switches to (0: any baud-rate code)
  // When set, reports the terminal's speed in bit/s; while it differs from the board's
  // line rate, bytes in both directions arrive as garbage. Called from the server thread.
  std::function<uint32_t()> TerminalRate;
};

struct TBoardServerStats {
  uint64_t BytesIn = 0;
  uint64_t BytesOut = 0;
  uint64_t NoiseBytes = 0;    // bytes corrupted by injected noise or a rate mismatch
  uint64_t DroppedBytes = 0;  // bytes lost by injection
  uint64_t TextFramesDropped = 0;  // text not sent because the other side was not reading
  uint32_t LineRate = 0;
  TEndpointStats Endpoint;
};

class TBoardServer {
public:
  // Takes ownership of the model and of the file descriptor (closed by the destructor).
  TBoardServer(std::unique_ptr<BoardSim::IBoardModel> model, int fd, TBoardServerOptions options);
  ~TBoardServer();
  TBoardServer(const TBoardServer&) = delete;
  TBoardServer& operator=(const TBoardServer&) = delete;

  // Starts the serving thread; false when it could not be started.
  bool Start();
  // Stops and joins the thread; safe to call more than once.
  void Stop();

  // A snapshot; any thread.
  TBoardServerStats Stats() const;

private:
  void Run();

  std::unique_ptr<BoardSim::IBoardModel> FModel;
  int FFd;
  TBoardServerOptions FOptions;
  int FWake[2] = {-1, -1};
  std::thread FThread;
  std::atomic<bool> FStopping{false};
  mutable std::mutex FStatsMutex;
  TBoardServerStats FStats;
};

}  // namespace Pic18Protocol
