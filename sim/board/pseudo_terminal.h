// A new pseudo-terminal to serve the simulated board on, so that the driver talks to it as to a
// board on a serial port (cvboardsim, the driver's tests and benchmarks). The board server takes
// the master side; a driver opens the terminal side by its path.
#pragma once

#include <cstdint>
#include <string>

namespace BoardSim {

struct TPseudoTerminal {
  int Master = -1;    // for the board server, which takes it over
  int Terminal = -1;  // the terminal side, held open by the caller until it is done
  std::string Path;   // the terminal side's device path
};

// Creates the pair and opens the terminal side in raw mode at `lineRate` bit/s: holding it open
// keeps the line from hanging up between users, and raw mode keeps it from echoing the board's
// bytes back before a driver sets it up. Both descriptors are close-on-exec. False with the
// reason in `error` (and nothing left open) when that fails.
bool OpenPseudoTerminal(uint32_t lineRate, TPseudoTerminal& terminal, std::string& error);

// The line rate a terminal descriptor is set to in bit/s, 0 when it cannot tell; on the master
// side the rate the driver set on the terminal side (the board server's "ratecheck").
uint32_t TerminalLineRate(int fd);

}  // namespace BoardSim
