// Register image files: the CAN controller's first 128 registers as an Intel HEX text file.
//
// The file image is 128 bytes, byte n being the register at driver address n (a plain
// one-to-one map). Written files hold eight 16-byte data records for addresses 0x0000 to
// 0x0070, upper-case digits, CR LF line ends, and the end record ":00000001FF".
//
// Reading accepts what other tools write as well: lines ending in CR LF or LF, trailing
// white space, empty lines, lower-case digits, records in any order and overlapping (a later
// record wins), and records of other types (skipped; the end record does not stop reading).
// The checksum is not verified. The reader never stores outside the image nor guesses: it
// refuses a file whose data reaches past address 127, a line with an odd number of digits or
// with a character that is not a hexadecimal digit, a line whose byte count does not match
// its length, and a file that is empty or blank. Bytes the file does not cover are 0.
//
// Toolkit-free; safe to call from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/mcpic/mcpic_texts.h"
#include "util/Sysutils.h"

namespace mcpic_mainwin {

inline constexpr std::size_t kRegisterFileSize = 128;
using TRegisterFileImage = std::array<uint8_t, kRegisterFileSize>;

// A register image file that cannot be used. What() is the message for the user; Line() the
// 1-based line at fault (0 when the fault is not a line's).
class EIntelHex : public Exception {
public:
  EIntelHex(const std::string& message, int line) : Exception(message), FLine(line) {}
  ~EIntelHex() override;
  int Line() const noexcept { return FLine; }

private:
  int FLine;
};

// The file text for `image`.
std::string FormatIntelHex(const TRegisterFileImage& image);

// The image held by `text` (all zero for text without records). Raises EIntelHex with a
// message naming the line: one that starts as kNotIntelHexText for a non-empty line that does
// not start with ":", and one for each kind of refused line described above.
TRegisterFileImage ParseIntelHex(std::string_view text);

// Writes `image` to `fileName`, replacing the file durably: a failure leaves an existing file
// as it was and raises EInOutError whose message names the file, the step and the reason.
void SaveIntelHex(const std::string& fileName, const TRegisterFileImage& image);

// Reads `fileName` into `image`. `image` changes only when the whole file was read and
// accepted. Raises EInOutError when the file cannot be read (missing, no permission, not a
// regular file, larger than any register file can sensibly be; a FIFO never blocks the open),
// EIntelHex with Line() 0 for an empty or blank file, and EIntelHex as ParseIntelHex.
void LoadIntelHex(const std::string& fileName, TRegisterFileImage& image);

}  // namespace mcpic_mainwin
