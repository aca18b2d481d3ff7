// The device "sim": the simulated board served inside this process, behind a socket pair.
//
// The device name is "sim", optionally followed by a colon and comma-separated line
// options: "timing" (bytes take their transmission time), "baud=<bit/s>" (the board's
// line rate at start, default 38400), "noise=<rate>" and "drop=<rate>" (per byte and
// direction, 0 to 1), "seed=<n>", "mute" (the board never answers), "maxbaud=<bit/s>"
// (the board refuses faster rates) and "ratecheck" (bytes are garbled while the driver's
// line rate differs from the board's), and last "traffic=SPEC": a traffic node on the
// board's bus (SPEC as in sim/board/traffic.h; it takes the rest of the name, commas
// included). Without "traffic=" the bus still has a silent partner that acknowledges
// frames unless the option "alone" is given. The node runs at the bit rate of the board's
// controller. "nodes=demo" (the default) or "nodes=none" puts the demonstration nodes of
// sim/board/demo_nodes.h on the bus or leaves them off; "alone" leaves them off too, and
// "alone" with "nodes=demo" is refused.
//
// One board exists per process and device name: it keeps its state when the port is
// closed and opened again, as a real board does; opening a "sim" device with other
// options replaces it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/board_server.h"
#include "sim/board/demo_nodes.h"
#include "sim/board/traffic.h"

namespace Pic18Driver {

bool IsSimDevice(const std::string& device);

struct TSimOptions {
  Pic18Protocol::TBoardServerOptions Server;
  bool RateCheck = false;
  bool Alone = false;  // no traffic node: the board's frames go unacknowledged
  std::vector<BoardSim::TTrafficEntry> Traffic;  // empty: a silent partner
  BoardSim::ENodeSet Nodes = BoardSim::ENodeSet::Demo;  // None whenever Alone
};
// Parses the options after "sim:"; false (with a reason) for an unknown or bad option.
bool ParseSimOptions(const std::string& text, TSimOptions& options, std::string& error);

// One connection to the in-process board. The socket is the driver's own descriptor;
// `Link` keeps the board alive while the connection is open and takes the driver side's
// line rate for the "ratecheck" option.
struct TSimLink {
  std::atomic<uint32_t> TerminalRate{0};
};
struct TSimConnection {
  int Fd = -1;
  std::shared_ptr<TSimLink> Link;
  std::shared_ptr<void> Board;
};

bool ConnectSimDevice(const std::string& device, TSimConnection& connection, std::string& error);

}  // namespace Pic18Driver
