#include "drivers/pic18c658/tty_config.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdlib>

namespace Pic18Tty {

namespace {

bool Get(int fd, termios2& t) { return ioctl(fd, TCGETS2, &t) == 0; }

void PutRate(termios2& t, uint32_t rate) {
  // Input rate follows the output rate when the input field is zero.
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER;
  t.c_ispeed = rate;
  t.c_ospeed = rate;
}

bool Close(uint32_t actual, uint32_t wanted) {
  const uint64_t diff = actual > wanted ? actual - wanted : wanted - actual;
  return diff * 50 <= wanted;
}

}  // namespace

bool MakeRaw(int fd, uint32_t rate) {
  termios2 t{};
  if (!Get(fd, t)) return false;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                       IXANY | INPCK | IUCLC | IMAXBEL);
  t.c_iflag |= IGNPAR;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  // VMIN 1 rather than 0: with 0 an empty non-blocking read returns 0, which would look
  // like the end of the line; with 1 it fails with EAGAIN, and 0 then means a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  PutRate(t, rate);
  if (ioctl(fd, TCSETS2, &t) != 0) return false;
  termios2 check{};
  return Get(fd, check) && Close(check.c_ospeed, rate) && (check.c_cflag & CSIZE) == CS8;
}

bool SetSpeed(int fd, uint32_t rate) {
  termios2 old{};
  if (rate == 0 || !Get(fd, old)) return false;
  termios2 t = old;
  PutRate(t, rate);
  termios2 check{};
  if (ioctl(fd, TCSETS2, &t) == 0 && Get(fd, check) && Close(check.c_ospeed, rate)) return true;
  ioctl(fd, TCSETS2, &old);
  return false;
}

uint32_t Speed(int fd) {
  termios2 t{};
  return Get(fd, t) ? t.c_ospeed : 0;
}

bool FlushInput(int fd) { return ioctl(fd, TCFLSH, TCIFLUSH) == 0; }

bool MakeExclusive(int fd) { return ioctl(fd, TIOCEXCL) == 0; }

}  // namespace Pic18Tty
