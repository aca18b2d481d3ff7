// cvreg: reads and changes the registry store from the command line.
//
//   cvreg query KEY | set KEY NAME TYPE DATA | delete KEY [NAME] | export KEY | --help
//
// Exit status: 0 success, 1 the operation failed (missing key or value, refused write),
// 2 the command line is wrong.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

using namespace Registry;

// Printed to stdout for --help and after every command-line error on stderr; in the source, "\\"
// inside the literal is one backslash in the printed key example.
constexpr const char* kUsage =
    "Usage: cvreg COMMAND ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  query KEY                 show the values and subkeys of a key\n"
    "  set KEY NAME TYPE DATA    write a value, creating the key if needed;\n"
    "                            NAME \"\" is the default value\n"
    "  delete KEY                delete a key with everything below it\n"
    "  delete KEY NAME           delete one value\n"
    "  export KEY                print a key and everything below it as text\n"
    "  --help                    show this help\n"
    "\n"
    "KEY is a root followed by a \\-separated path, e.g. 'HKCU\\Software\\TRELSO AB\\Corvane'.\n"
    "Roots: HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM), HKEY_CLASSES_ROOT (HKCR).\n"
    "TYPE and DATA:\n"
    "  REG_SZ, REG_EXPAND_SZ     text\n"
    "  REG_DWORD                 decimal (may be negative) or 0x-prefixed hexadecimal, 32 bits\n"
    "  REG_BINARY                hexadecimal bytes, optionally separated by spaces or commas\n"
    "\n"
    "The registry file is $CORVANE_REGISTRY, else $XDG_CONFIG_HOME/corvane/registry.sqlite3\n"
    "(~/.config/corvane/registry.sqlite3 when XDG_CONFIG_HOME is unset).\n";

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints the message, a blank line and the whole usage text, then returns exit status 2, so
// callers can write `return UsageError(...)`.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "cvreg: %s\n\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// Prints only the message with no usage text and returns exit status 1, for operations that were
// well formed but did not succeed.
int Failure(const std::string& message) {
  std::fprintf(stderr, "cvreg: %s\n", message.c_str());
  return kExitFailure;
}

// Turns a registry result code into a short phrase that callers append after the key's display
// name; a code not listed is shown as "error" plus its decimal number.
std::string ErrorText(LONG rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_ACCESS_DENIED:
      return "access denied (the registry file cannot be written)";
    case ERROR_INVALID_PARAMETER:
      return "invalid name (key names are limited to 255 characters, value names to 16383)";
    case ERROR_CANTWRITE:
      return "the registry file refused the change (busy for too long, or the disk is full)";
    case ERROR_KEY_DELETED:
      return "the key was deleted meanwhile";
    default:
      return "error " + std::to_string(rc);
  }
}

// A key given on the command line: its root and the path below it.
struct TKeyArgument {
  HKEY Root = 0;
  std::string Path;     // components joined by "\", empty ones dropped
  std::string Display;  // HKEY_CURRENT_USER\...
};

// The root is the text before the first backslash, or the whole text when there is none;
// ParseRootName decides whether it is known. For example, "HKCU\a\\b\" gives root HKCU and path
// "a\b", because the empty components between and after the backslashes are skipped.
bool ParseKey(const std::string& text, TKeyArgument& key) {
  const size_t slash = text.find('\\');
  if (!ParseRootName(text.substr(0, slash), key.Root)) return false;
  // Path is built by appending, so it starts empty here.
  key.Path.clear();
  if (slash != std::string::npos) {
    size_t start = slash + 1;
    // The `<=` lets the last component, which ends at text.size() with no backslash after it, be
    // taken.
    while (start <= text.size()) {
      size_t end = text.find('\\', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) {
        if (!key.Path.empty()) key.Path += '\\';
        key.Path.append(text, start, end - start);
      }
      // Steps past the backslash; once end is text.size(), start goes beyond the size and the loop
      // stops.
      start = end + 1;
    }
  }
  // A bare root has no trailing backslash in Display, so "HKCU\" and "HKCU" display alike.
  key.Display = RootName(key.Root) + (key.Path.empty() ? "" : "\\" + key.Path);
  return true;
}

// ---- reading ----

struct TValue {
  std::string Name;
  uint32_t Type = REG_NONE;
  std::vector<uint8_t> Data;
};

// Reads a key's values and subkey names in their order, growing the buffers as needed.
LONG ReadKey(HKEY key, std::vector<TValue>& values, std::vector<std::string>& subKeys) {
  // The buffers are shared by all indices and only ever grow, so a size reached for one value
  // carries over to later ones and to the subkey loop.
  std::vector<char> name(256);
  std::vector<uint8_t> data(1024);
  for (uint32_t index = 0;; ++index) {
    TValue value;
    LONG rc;
    // On ERROR_MORE_DATA the code relies on the call leaving the needed sizes in nameSize and
    // dataSize. It grows whichever buffer was too small and retries the same index.
    do {
      auto nameSize = static_cast<uint32_t>(name.size());
      auto dataSize = static_cast<uint32_t>(data.size());
      rc = RegEnumValue(key, index, name.data(), nameSize, &value.Type, data.data(), &dataSize);
      if (rc == ERROR_MORE_DATA) {
        if (nameSize > name.size()) name.resize(nameSize);
        if (dataSize > data.size()) data.resize(dataSize);
      } else if (rc == ERROR_SUCCESS) {
        // The name is copied by its reported length, not up to a NUL.
        value.Name.assign(name.data(), nameSize);
        value.Data.assign(data.begin(), data.begin() + dataSize);
      }
    } while (rc == ERROR_MORE_DATA);
    // ERROR_NO_MORE_ITEMS is the normal end. Any other error returns at once and leaves whatever
    // was already collected in the output vectors.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    values.push_back(std::move(value));
  }
  for (uint32_t index = 0;; ++index) {
    LONG rc;
    uint32_t nameSize;
    do {
      nameSize = static_cast<uint32_t>(name.size());
      rc = RegEnumKeyEx(key, index, name.data(), nameSize);
      if (rc == ERROR_MORE_DATA) name.resize(nameSize);
    } while (rc == ERROR_MORE_DATA);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    // The name is built from the length reported by the call, like the value names above.
    subKeys.emplace_back(name.data(), nameSize);
  }
  return ERROR_SUCCESS;
}

// A type number n with no case of its own is shown as "REG_n".
std::string TypeName(uint32_t type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    default:
      return "REG_" + std::to_string(type);
  }
}

// Two lower-case digits per byte, with the separator only between bytes: {0x01, 0xff} with ','
// gives "01,ff", and empty data gives "".
std::string HexBytes(const std::vector<uint8_t>& data, char separator) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) text += separator;
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}

// Reads the first four bytes as little-endian, so bytes 78 56 34 12 give 0x12345678; callers only
// pass data of exactly four bytes.
uint32_t DwordOf(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
         static_cast<uint32_t>(data[3]) << 24;
}

// Data as `query` shows it.
std::string DisplayData(const TValue& value) {
  // Text stops at the first NUL, which hides the terminating NUL and anything after it.
  if ((value.Type == REG_SZ || value.Type == REG_EXPAND_SZ)) {
    std::string text(value.Data.begin(), value.Data.end());
    return text.substr(0, text.find('\0'));
  }
  // Shown both as hex and signed: bytes ff ff ff ff give "0xffffffff (-1)". A REG_DWORD whose size
  // is not 4 falls through to hex bytes.
  if (value.Type == REG_DWORD && value.Data.size() == 4) {
    const uint32_t dword = DwordOf(value.Data);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%x (%d)", dword, static_cast<int32_t>(dword));
    return buffer;
  }
  return HexBytes(value.Data, ' ');
}

// Text in double quotes for `export`: backslash and quote escaped, control bytes as \xNN.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Backslash and double quote get a backslash before them, so the closing quote stays
    // unambiguous.
    if (ch == '\\' || ch == '"') {
      quoted += '\\';
      quoted += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      quoted += escaped;
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

std::string ExportLine(const TValue& value) {
  // The default value, whose name is empty, is written as @.
  std::string line = value.Name.empty() ? "@" : Quoted(value.Name);
  line += '=';
  const bool text = value.Type == REG_SZ || value.Type == REG_EXPAND_SZ;
  // Text is only written in quoted form when the data ends in a NUL. REG_SZ data "ab" without a
  // NUL, or empty data, falls to the hex(n) branch below.
  if (text && !value.Data.empty() && value.Data.back() == 0) {
    // The terminating NUL is implied; anything else is shown byte for byte.
    if (value.Type == REG_EXPAND_SZ) line += "expand:";
    // size - 1 drops the final NUL; any NULs before it appear as \x00.
    line += Quoted(std::string_view(reinterpret_cast<const char*>(value.Data.data()), value.Data.size() - 1));
  } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
    char buffer[16];
    // Eight zero-padded hex digits, so 255 gives dword:000000ff; "dword:", eight digits and the
    // NUL need 15 bytes.
    std::snprintf(buffer, sizeof buffer, "dword:%08x", DwordOf(value.Data));
    line += buffer;
  } else if (value.Type == REG_BINARY) {
    line += "hex:" + HexBytes(value.Data, ',');
  } else {
    // Other types, and text or DWORD data of unexpected shape, carry their decimal type number,
    // e.g. a 3-byte REG_DWORD becomes hex(N): followed by the three bytes.
    line += "hex(" + std::to_string(value.Type) + "):" + HexBytes(value.Data, ',');
  }
  return line;
}

// ---- parsing data for `set` ----

int HexDigit(char c) {
  // Returns -1 for any character that is not a hex digit, which callers test for with < 0 or >= 0.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseDword(const std::string& text, uint32_t& value) {
  // The size check needs at least one digit after the prefix; "0x" alone goes to the decimal
  // branch and fails on the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t number = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return false;
      number = number * 16 + static_cast<uint64_t>(digit);
      // Accumulating in 64 bits lets the range check run after each digit before anything can
      // wrap; "0x1FFFFFFFF" fails at its ninth digit.
      if (number > UINT32_MAX) return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
  }
  // A leading '-' is allowed but '+' is not. "-" alone and the empty string both fail the size
  // check below.
  const bool negative = !text.empty() && text[0] == '-';
  const size_t first = negative ? 1 : 0;
  if (text.size() == first) return false;
  uint64_t number = 0;
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + static_cast<uint64_t>(text[i] - '0');
    // The negative limit is one larger, so -2147483648 is accepted while 4294967296 and
    // -2147483649 are not.
    if (number > (negative ? 0x80000000ull : 0xFFFFFFFFull)) return false;
  }
  // Negation is done in unsigned arithmetic: "-1" gives 0xFFFFFFFF and "-2147483648" gives
  // 0x80000000.
  value = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(number)) : static_cast<uint32_t>(number);
  return true;
}

// Runs of spaces, commas and tabs separate tokens. A one-digit token is one byte, and longer
// tokens must have even length and are split into pairs: "0102 f" gives 01 02 0f, while "123" is
// rejected. Empty text gives zero bytes and succeeds.
bool ParseBinary(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ' || text[pos] == ',' || text[pos] == '\t') {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && HexDigit(text[end]) >= 0) ++end;
    const size_t length = end - pos;
    if (length == 0 || (length > 2 && length % 2 != 0)) return false;
    // A token must end at a separator or at the end of the text, so "0g" is rejected rather than
    // read as 00.
    if (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t') return false;
    if (length == 1) {
      bytes.push_back(static_cast<uint8_t>(HexDigit(text[pos])));
    } else {
      for (size_t i = pos; i < end; i += 2)
        bytes.push_back(static_cast<uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
    }
    pos = end;
  }
  return true;
}

// ---- commands ----

int Query(const TKeyArgument& key) {
  HKEY handle = 0;
  // A missing key gets its own wording here instead of the generic "not found".
  if (const LONG rc = RegOpenKeyEx(key.Root, key.Path, KEY_READ, handle); rc != ERROR_SUCCESS)
    return Failure(key.Display + ": " + (rc == ERROR_FILE_NOT_FOUND ? "key not found" : ErrorText(rc)));
  std::vector<TValue> values;
  std::vector<std::string> subKeys;
  const LONG rc = ReadKey(handle, values, subKeys);
  // The handle is closed before the read result is checked, so the error path does not skip
  // closing it.
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS) return Failure(key.Display + ": " + ErrorText(rc));

  // The key's display name comes first, then one indented line per value, with "(Default)" for the
  // empty name and the data column left out when the data shows as empty. After a blank line come
  // the subkeys as full paths.
  std::printf("%s\n", key.Display.c_str());
  for (const TValue& value : values) {
    const std::string data = DisplayData(value);
    std::printf("    %s    %s%s%s\n", value.Name.empty() ? "(Default)" : value.Name.c_str(), TypeName(value.Type).c_str(),
                data.empty() ? "" : "    ", data.c_str());
  }
  if (!subKeys.empty()) std::printf("\n");
  for (const std::string& subKey : subKeys) std::printf("%s\\%s\n", key.Display.c_str(), subKey.c_str());
  return 0;
}

// The data is parsed and checked before the key is touched, so bad data exits with status 2
// without creating the key.
int Set(const TKeyArgument& key, const std::string& name, const std::string& typeName, const std::string& text) {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
  if (typeName == "REG_SZ" || typeName == "REG_EXPAND_SZ") {
    type = typeName == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
    data.assign(text.begin(), text.end());
    // Text gets a terminating NUL ("hi" is stored as 68 69 00), which is what ExportLine expects
    // in order to write it back as quoted text.
    data.push_back(0);
  } else if (typeName == "REG_DWORD") {
    type = REG_DWORD;
    uint32_t dword = 0;
    if (!ParseDword(text, dword))
      return UsageError("bad REG_DWORD data '" + text + "': expected a 32-bit decimal or 0x-prefixed hex number");
    // Stored little-endian, the inverse of DwordOf.
    data = {static_cast<uint8_t>(dword), static_cast<uint8_t>(dword >> 8), static_cast<uint8_t>(dword >> 16),
            static_cast<uint8_t>(dword >> 24)};
  } else if (typeName == "REG_BINARY") {
    type = REG_BINARY;
    if (!ParseBinary(text, data))
      return UsageError("bad REG_BINARY data '" + text + "': expected hex bytes such as '01 02 ff' or '01,02,ff'");
  } else {
    return UsageError("unknown value type '" + typeName + "': use REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_BINARY");
  }

  HKEY handle = 0;
  // Creates every missing key along the path; a failure here leaves the value unset.
  LONG rc = RegCreateKeyEx(key.Root, key.Path, KEY_READ | KEY_WRITE, handle);
  if (rc != ERROR_SUCCESS) return Failure("cannot create " + key.Display + ": " + ErrorText(rc));
  rc = RegSetValueEx(handle, name, type, data.data(), static_cast<uint32_t>(data.size()));
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS)
    return Failure("cannot set " + (name.empty() ? std::string("the default value") : "\"" + name + "\"") + " in " +
                   key.Display + ": " + ErrorText(rc));
  return 0;
}

int DeleteKey(const TKeyArgument& key) {
  // An empty path would name the root itself, so it is refused before any call is made.
  if (key.Path.empty()) return Failure(key.Display + ": a root key cannot be deleted");
  const LONG rc = RegDeleteTree(key.Root, key.Path);
  if (rc == ERROR_FILE_NOT_FOUND) return Failure(key.Display + ": key not found");
  if (rc != ERROR_SUCCESS) return Failure("cannot delete " + key.Display + ": " + ErrorText(rc));
  return 0;
}

int DeleteValue(const TKeyArgument& key, const std::string& name) {
  const std::string what = name.empty() ? std::string("the default value") : "value \"" + name + "\"";
  HKEY handle = 0;
  // Opening with KEY_SET_VALUE lets a missing key and a missing value produce different messages.
  LONG rc = RegOpenKeyEx(key.Root, key.Path, KEY_READ | KEY_SET_VALUE, handle);
  if (rc == ERROR_FILE_NOT_FOUND) return Failure(key.Display + ": key not found");
  if (rc != ERROR_SUCCESS) return Failure("cannot delete " + what + " in " + key.Display + ": " + ErrorText(rc));
  rc = RegDeleteValue(handle, name);
  RegCloseKey(handle);
  if (rc == ERROR_FILE_NOT_FOUND) return Failure(key.Display + ": " + what + " not found");
  if (rc != ERROR_SUCCESS) return Failure("cannot delete " + what + " in " + key.Display + ": " + ErrorText(rc));
  return 0;
}

int Export(const TKeyArgument& key) {
  // Depth first, each key before its subkeys, siblings in creation order.
  struct TPending {
    std::string Path;
    std::string Display;
  };
  // An explicit stack stands in for recursion. Subkeys are pushed in reverse so the first one is
  // popped next, which gives the order described above.
  std::vector<TPending> pending{{key.Path, key.Display}};
  bool first = true;
  while (!pending.empty()) {
    TPending current = std::move(pending.back());
    pending.pop_back();
    HKEY handle = 0;
    LONG rc = RegOpenKeyEx(key.Root, current.Path, KEY_READ, handle);
    // Only the starting key being absent is a failure; a key that vanishes later is skipped.
    if (rc == ERROR_FILE_NOT_FOUND && first) return Failure(key.Display + ": key not found");
    if (rc == ERROR_FILE_NOT_FOUND) continue;  // deleted while we were exporting
    if (rc != ERROR_SUCCESS) return Failure(current.Display + ": " + ErrorText(rc));
    std::vector<TValue> values;
    std::vector<std::string> subKeys;
    rc = ReadKey(handle, values, subKeys);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS) return Failure(current.Display + ": " + ErrorText(rc));

    // A blank line separates sections, but none comes before the first.
    std::printf("%s[%s]\n", first ? "" : "\n", current.Display.c_str());
    first = false;
    for (const TValue& value : values) std::printf("%s\n", ExportLine(value).c_str());
    for (auto it = subKeys.rbegin(); it != subKeys.rend(); ++it)
      pending.push_back({current.Path.empty() ? *it : current.Path + "\\" + *it, current.Display + "\\" + *it});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so args[0] is the command.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }

  struct TCommand {
    const char* Name;
    size_t MinArgs;
    size_t MaxArgs;
  };
  // MinArgs and MaxArgs count the arguments after the command; "delete" with two arguments deletes
  // a value.
  static constexpr TCommand kCommands[] = {{"query", 1, 1}, {"set", 4, 4}, {"delete", 1, 2}, {"export", 1, 1}};
  const TCommand* found = nullptr;
  for (const auto& candidate : kCommands)
    if (command == candidate.Name) found = &candidate;
  if (found == nullptr) return UsageError("unknown command '" + command + "'");
  const size_t count = args.size() - 1;
  if (count < found->MinArgs || count > found->MaxArgs)
    return UsageError("wrong number of arguments for '" + command + "'");

  TKeyArgument key;
  // Every command takes at least one argument, so args[1] exists once the count check has passed.
  if (!ParseKey(args[1], key))
    return UsageError("unknown root in '" + args[1] + "': use HKCU, HKLM or HKCR (or their long names)");

  if (command == "query") return Query(key);
  if (command == "set") return Set(key, args[2], args[3], args[4]);
  if (command == "delete") return count == 2 ? DeleteValue(key, args[2]) : DeleteKey(key);
  // After the table check, export is the only command left.
  return Export(key);
}
