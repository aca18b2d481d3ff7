/*
 * Creates a pseudo-terminal pair with posix_openpt, grants and unlocks it, then opens the terminal
 * side by its name and puts it in raw mode at the requested rate. Any failure closes whatever was
 * opened and leaves the output struct at its defaults.
 */
#include "sim/board/pseudo_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drivers/pic18c658/tty_config.h"

namespace BoardSim {

bool OpenPseudoTerminal(uint32_t lineRate, TPseudoTerminal& terminal, std::string& error) {
  terminal = {};
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The chain stops at the first call that fails, so errno still holds that call's reason for the
  // message below.
  const char* name = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  if (name == nullptr) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  const std::string path = name;
  const int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0 || !Pic18Tty::MakeRaw(slave, lineRate)) {
    error = "cannot set up " + path;
    if (slave >= 0) close(slave);
    close(master);
    return false;
  }
  terminal.Master = master;
  terminal.Terminal = slave;
  terminal.Path = path;
  return true;
}

uint32_t TerminalLineRate(int fd) { return Pic18Tty::Speed(fd); }

}  // namespace BoardSim
