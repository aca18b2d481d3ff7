/* Board driver for the PIC18C658 CAN evaluation board on a serial line.
 *
 * Usable from C and C++. The driver keeps one open port for the whole process; every
 * function may be called from any thread (calls are serialised) and returns within a
 * bounded time whatever the line does: 200 ms for the board to answer, longer only where
 * the bytes themselves take longer at a slow line rate (a baud-rate change may take two
 * such bounds). The serial protocol is described in PROTOCOL.md.
 *
 * Results: PIC18C658_OK and the negative codes PIC18C658_NO_FRAME ... PIC18C658_PENDING
 * below.
 *
 * Serial port numbers: 0 = COM1. Port n uses the device named by the environment variable
 * PIC18C658_COM<n+1> when set, else by the REG_SZ value COM<n+1> under
 * HKEY_CURRENT_USER\Software\TRELSO AB\Corvane\4.0\Drivers\pic18C658, else COM1 is the
 * in-process simulated board ("sim") and COM2 to COM6 are /dev/ttyUSB0, /dev/ttyUSB1,
 * /dev/ttyACM0, /dev/ttyS0 and /dev/ttyS1 (picGetPortDevice tells which).
 *
 * Baud-rate codes: code c (PIC18C658_MIN_BAUD_CODE = 1 to PIC18C658_MAX_BAUD_CODE = 20) is
 * 75 * 2^(c-1) bit/s (10 = 38400, the board's rate after power-on); picBaudRateOfCode.
 *
 * Driver frame flags: bit 0 remote frame, bit 1 extended identifier, bit 2 (received
 * frames only) the receive buffer overflowed and a frame was lost before this one.
 */
#ifndef CORVANE_PIC18C658_H
#define CORVANE_PIC18C658_H

#include <stdint.h>

#include "drivers/pic18c658/pic18c658_export.h"

/* Results of the driver functions. */
#define PIC18C658_OK 0
/* pic18C658CanReqRead: the receive buffer holds no frame. */
#define PIC18C658_NO_FRAME (-1)
/* Every transmit buffer still waits to send. */
#define PIC18C658_NO_TX_BUFFER (-2)
/* Bad argument: channel, buffer, identifier, length, baud-rate code, null pointer, or a rate
 * the line cannot run at. */
#define PIC18C658_BAD_ARGUMENT (-3)
/* Address or count outside the register file (addresses 0 to 255). */
#define PIC18C658_BAD_ADDRESS (-4)
/* The board did not understand the request. */
#define PIC18C658_REFUSED (-5)
/* No port open (never opened, closed, or found gone earlier). */
#define PIC18C658_NO_PORT (-6)
/* The board did not answer in time, or the device went away during the call. */
#define PIC18C658_NO_ANSWER (-7)
/* The wait limit (picSetWaitLimit) ran out before the board answered; the request stays
 * open: call the same function with the same arguments again to go on waiting. */
#define PIC18C658_PENDING (-8)

#define PIC18C658_MIN_BAUD_CODE 1
#define PIC18C658_MAX_BAUD_CODE 20

#define PIC18C658_FLAG_REMOTE 0x1
#define PIC18C658_FLAG_EXTENDED 0x2
#define PIC18C658_FLAG_OVERRUN 0x4

#define PIC18C658_SERGAR_BUFFER_SIZE 1024

#ifdef __cplusplus
extern "C" {
#endif

/* The line rate of baud-rate code `code` in bit/s; 0 for a code outside
 * PIC18C658_MIN_BAUD_CODE to PIC18C658_MAX_BAUD_CODE. */
static inline uint32_t picBaudRateOfCode(int64_t code) {
  return code >= PIC18C658_MIN_BAUD_CODE && code <= PIC18C658_MAX_BAUD_CODE ? (uint32_t)75 << (code - 1) : 0;
}

/* The name of the device serial port `port` stands for (see "Serial port numbers"), without
 * opening it. Returns the length of the name without its NUL: 0 when the port has no device
 * (and for a port outside 0 to 254). When the name and its NUL fit into `size` bytes they are
 * copied to `buffer`; otherwise the buffer is left as it was, so a caller may ask with a null
 * `buffer` and `size` 0 first. PIC18C658_BAD_ARGUMENT for a negative `size`, or a null
 * `buffer` with a positive one. Reads the environment and the registry; any thread. */
PIC18C658_EXPORT int32_t picGetPortDevice(int32_t port, char* buffer, int32_t size);

/* Prepares the driver; harmless to call again. Returns 0. */
PIC18C658_EXPORT int32_t picDllInit(void);
/* Closes the open port, if any, and opens serial port `port` at baud-rate code `baudCode`
 * (exclusive use, raw 8 bits, no parity, one stop bit). 0 when the port is open. */
PIC18C658_EXPORT int32_t picSetSerialPort(int32_t port, int32_t baudCode);
/* Changes the line rate on both ends: the board is told first and answers at the old
 * rate, then the driver follows and checks that the board hears it. 0 when both ends run
 * at the new rate; codes outside 1 to 20 and rates the port cannot run at give -3 and
 * leave the rate as it was. */
PIC18C658_EXPORT int32_t picSetSerialBaudRate(uint8_t baudCode);
/* 0 when a port is open and usable; non-zero when none is open or the device has gone. */
PIC18C658_EXPORT int32_t picCheckSerialPort(void);
PIC18C658_EXPORT int32_t picCloseSerialPort(void);
/* Caps the time one call waits for the board, for callers that must not block for long (a
 * user-interface thread). A call that takes one exchange with the board and has no answer
 * when `milliseconds` have passed returns PIC18C658_PENDING and leaves its request open;
 * the same call again (same function, same arguments) goes on waiting for that answer
 * without sending the request anew, until the usual bound counted from the first call,
 * and then returns PIC18C658_NO_ANSWER. Any other call gives the open request up, and its
 * answer, should it still come, is thrown away. Register blocks longer than one exchange
 * and the rate change always wait for their full bound. 0 (the default) lets every call
 * wait until its bound. Returns 0, or -3 for a negative limit. Holds for the process, as
 * the open port does. */
PIC18C658_EXPORT int32_t picSetWaitLimit(int32_t milliseconds);
/* Power-on reset of the board (the line rate is kept); the board prints its banner. */
PIC18C658_EXPORT int32_t picResetBoard(void);
/* Firmware initialisation after a reset; the CAN module is left alone. */
PIC18C658_EXPORT int32_t picInitBoard(void);
/* Copies the text the board printed on its own since the last call into `buffer`
 * (PIC18C658_SERGAR_BUFFER_SIZE bytes): at most 1023 characters, always NUL-terminated;
 * *count receives the number of characters (0 when there is none). Text beyond 1023
 * characters waits for the next call. */
PIC18C658_EXPORT int32_t picReadSerGar(char* buffer, int32_t* count);
/* Reads `count` registers from driver address `address` on. */
PIC18C658_EXPORT int32_t pic18C658ReadRegister(int32_t address, uint8_t* data, int32_t count);
/* Writes `count` registers from driver address `address` on; the board keeps bits that
 * are read-only, or writable only in configuration mode, as they are. */
PIC18C658_EXPORT int32_t pic18C658WriteRegister(int32_t address, const uint8_t* data, int32_t count);
/* Sets the CAN module up (configuration mode, 125 kbit/s, filters accepting every frame,
 * double buffering); the module stays in configuration mode. */
PIC18C658_EXPORT int32_t pic18C658CanInit(void);
/* Takes the CAN module out of use (disable mode). */
PIC18C658_EXPORT int32_t pic18C658CanExit(void);
/* CAN init, then normal mode. */
PIC18C658_EXPORT int32_t pic18C658BusOn(void);
/* Normal mode with the registers as they are. */
PIC18C658_EXPORT int32_t pic18C658BusOnNoInit(void);
/* Configuration mode: the controller leaves the bus. */
PIC18C658_EXPORT int32_t pic18C658BusOff(void);
/* Queues a frame for transmission. `channel` must be 0; `flags` are driver frame flags
 * (bits 0 and 1 are used); `length` 0 to 8; `data` holds `length` bytes, nothing beyond
 * them is read (a remote frame may pass a null `data`). The identifier must fit its format (11 or 29 bits). -2 when every
 * transmit buffer still waits to send. */
PIC18C658_EXPORT int32_t pic18C658CanWrite(int32_t channel, int32_t id, int32_t flags, int32_t length,
                                           const uint8_t* data);
/* Takes the frame out of receive buffer `buffer` (0 or 1): 0 and the frame (all 8 data
 * bytes written, zero beyond the length), -1 when the buffer is empty, below -1 on error. */
PIC18C658_EXPORT int32_t pic18C658CanReqRead(int32_t buffer, int32_t* id, int32_t* flags, int32_t* length,
                                             uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_PIC18C658_H */
