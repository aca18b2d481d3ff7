// Terminal settings through the kernel's termios2 interface, which takes any line rate
// in bit/s (the classic interface only knows a fixed list of rates). Kept apart from
// <termios.h>, whose declarations clash with the kernel's.
#pragma once

#include <cstdint>

namespace Pic18Tty {

// Raw mode, 8 data bits, no parity, one stop bit, no flow control, receiver on, modem
// lines ignored, reads that never wait; line rate `rate` in both directions.
bool MakeRaw(int fd, uint32_t rate);
// Sets the line rate in both directions. False when the device refuses it or settles on
// a rate more than 2 % away; the previous rate is restored then.
bool SetSpeed(int fd, uint32_t rate);
// The output rate in bit/s; 0 when the device cannot tell. On the master side of a
// pseudo-terminal this is the rate its terminal (the slave side) is set to.
uint32_t Speed(int fd);
// Throws away bytes received but not yet read.
bool FlushInput(int fd);
// Keeps other processes from opening the terminal while it is open here.
bool MakeExclusive(int fd);

}  // namespace Pic18Tty
