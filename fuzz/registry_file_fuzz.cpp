// Feeds damaged registry files and odd names to the registry store.
//
// The first input byte picks what the rest means:
//   0  the whole content of the registry file;
//   1  (offset high, offset low, byte) triples patched into a small valid registry file;
//   2  a valid registry file cut at a length taken from two bytes, the rest appended;
//   3  a key path, a value name and data for a valid registry file: what is written must
//      read back unchanged, and a deleted key must be gone.
// Every file then goes through opens, queries, enumerations, writes and deletions. The
// store must neither crash nor hang, whatever the file holds.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

using namespace Registry;

namespace {

constexpr const char* kDesktop = "Software\\TRELSO AB\\Corvane\\4.0\\Desktop";

struct TFixture {
  std::string Dir;
  std::string Base;  // bytes of a small valid registry file
  unsigned Runs = 0;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "registry_file_fuzz: %s\n", what);
    std::abort();
  }
}

void SetBytes(HKEY root, const std::string& path, const std::string& name, uint32_t type, const std::string& data) {
  HKEY key = 0;
  if (RegCreateKeyEx(root, path, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) return;
  RegSetValueEx(key, name, type, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
  RegCloseKey(key);
}

// Points root-relative calls at another file so the current store closes and its
// write-ahead log goes into the main file.
void SwitchTo(const std::string& path) {
  setenv("CORVANE_REGISTRY", path.c_str(), 1);
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "", KEY_READ, key) == ERROR_SUCCESS) RegCloseKey(key);
}

TFixture& Fixture() {
  static TFixture* fixture = [] {
    auto* f = new TFixture;
    // Memory-backed when possible: the store syncs its files, which on a disk would
    // dominate each run.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = "/dev/shm/cvregfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cvregfuzz-XXXXXX";
      Check(mkdtemp(pattern.data()) != nullptr, "cannot create a temporary folder");
    }
    f->Dir = pattern;

    const std::string base = f->Dir + "/base.sqlite3";
    setenv("CORVANE_REGISTRY", base.c_str(), 1);
    SetBytes(HKEY_CURRENT_USER, kDesktop, "Width", REG_DWORD, std::string("\x20\x03\0\0", 4));
    SetBytes(HKEY_CURRENT_USER, kDesktop, "", REG_SZ, std::string("Main window\0", 12));
    SetBytes(HKEY_CURRENT_USER, kDesktop, "Layout", REG_BINARY, std::string(300, '\x5A'));
    SetBytes(HKEY_CURRENT_USER, std::string(kDesktop) + "\\Sub\\Deeper", "Path", REG_EXPAND_SZ,
             std::string("%HOME%\\x\0", 9));
    for (int i = 0; i < 20; ++i)
      SetBytes(HKEY_CURRENT_USER, "Software\\TRELSO AB\\Corvane\\4.0\\Recent", "File" + std::to_string(i), REG_SZ,
               "/some/file/name" + std::to_string(i));
    SetBytes(HKEY_LOCAL_MACHINE, "Software\\TRELSO AB", "Installed", REG_DWORD, std::string("\1\0\0\0", 4));
    SwitchTo(f->Dir + "/idle.sqlite3");
    std::ifstream in(base, std::ios::binary);
    f->Base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Check(f->Base.size() >= 4096, "the valid registry file was not written");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Fixture().Dir, ec);
    });
    return f;
  }();
  return *fixture;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Walks a tree with every reading call, bounded so a strange file cannot keep us busy.
void ReadTree(HKEY key, int depth, int& budget) {
  char name[300];
  uint8_t data[64];
  uint32_t count = 0;
  RegQueryInfoKey(key, &count, &count);
  for (uint32_t i = 0; budget > 0; ++i, --budget) {
    uint32_t nameSize = sizeof name;
    uint32_t dataSize = sizeof data;
    uint32_t type = 0;
    const LONG rc = RegEnumValue(key, i, name, nameSize, &type, data, &dataSize);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    if (rc == ERROR_SUCCESS) {
      Check(nameSize < sizeof name && name[nameSize] == '\0', "a value name came back unterminated");
      uint32_t size = sizeof data;
      RegQueryValueEx(key, std::string(name, nameSize), &type, data, size);
    }
  }
  for (uint32_t i = 0; budget > 0 && depth < 16; ++i, --budget) {
    uint32_t nameSize = sizeof name;
    const LONG rc = RegEnumKeyEx(key, i, name, nameSize);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    if (rc != ERROR_SUCCESS) continue;
    HKEY sub = 0;
    if (RegOpenKeyEx(key, std::string(name, nameSize), KEY_READ, sub) == ERROR_SUCCESS) {
      ReadTree(sub, depth + 1, budget);
      RegCloseKey(sub);
    }
  }
}

// Reads and changes whatever file is current.
void Exercise() {
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    int budget = 200;
    ReadTree(root, 0, budget);
  }
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS, key) == ERROR_SUCCESS) {
    uint8_t data[16];
    uint32_t size = sizeof data;
    uint32_t type = 0;
    RegQueryValueEx(key, "width", &type, data, size);
    const uint8_t value[4] = {1, 2, 3, 4};
    RegSetValueEx(key, "Width", REG_DWORD, value, 4);
    RegDeleteValue(key, "Layout");
    RegDeleteKey(key, "Sub");  // refused: it has a subkey
    RegDeleteTree(key, "Sub");
    RegCloseKey(key);
  }
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Fuzz\\New", KEY_ALL_ACCESS, key) == ERROR_SUCCESS) {
    RegSetValueEx(key, "", REG_SZ, reinterpret_cast<const uint8_t*>("x"), 2);
    RegCloseKey(key);
  }
  RegDeleteTree(HKEY_CURRENT_USER, "Software\\TRELSO AB\\Corvane\\4.0\\Recent");
}

// Mode 3: what goes in must come out.
void RoundTrip(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const char* text = reinterpret_cast<const char*>(data + 2);
  const size_t available = size - 2;
  const size_t pathLength = data[0] % (available + 1);
  const size_t nameLength = data[1] % (available - pathLength + 1);
  const std::string path(text, pathLength);
  const std::string name(text + pathLength, nameLength);
  const std::string value(text + pathLength + nameLength, available - pathLength - nameLength);

  HKEY key = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) return;
  const LONG set = RegSetValueEx(key, name, 0x1234, reinterpret_cast<const uint8_t*>(value.data()),
                                 static_cast<uint32_t>(value.size()));
  RegCloseKey(key);
  if (set != ERROR_SUCCESS) return;

  Check(RegOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, key) == ERROR_SUCCESS, "a created key cannot be opened");
  std::vector<uint8_t> buffer(value.size() + 1);
  uint32_t length = static_cast<uint32_t>(buffer.size());
  uint32_t type = 0;
  Check(RegQueryValueEx(key, name, &type, buffer.data(), length) == ERROR_SUCCESS, "a written value is missing");
  Check(type == 0x1234 && length == value.size() && std::memcmp(buffer.data(), value.data(), value.size()) == 0,
        "a value came back changed");
  RegCloseKey(key);

  bool hasComponent = false;
  for (const char c : path) hasComponent |= c != '\\';
  if (hasComponent) {
    Check(RegDeleteTree(HKEY_CURRENT_USER, path) == ERROR_SUCCESS, "a created key cannot be deleted");
    Check(RegOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, key) == ERROR_FILE_NOT_FOUND, "a deleted key is still there");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFixture& f = Fixture();
  if (size == 0) return 0;
  const unsigned mode = data[0] % 4;
  ++data;
  --size;

  // Alternate between two names, so every input gets a freshly opened store and the
  // one-warning-per-file rule keeps the output quiet.
  const std::string path = f.Dir + ((++f.Runs % 2) != 0 ? "/a.sqlite3" : "/b.sqlite3");
  std::string file;
  switch (mode) {
    case 0:
      file.assign(reinterpret_cast<const char*>(data), size);
      break;
    case 1:
      file = f.Base;
      for (size_t i = 0; i + 2 < size; i += 3)
        file[((static_cast<size_t>(data[i]) << 8) | data[i + 1]) % file.size()] = static_cast<char>(data[i + 2]);
      break;
    case 2: {
      const size_t cut = size >= 2 ? ((static_cast<size_t>(data[0]) << 8 | data[1]) * 16) % f.Base.size() : 0;
      file = f.Base.substr(0, cut);
      if (size > 2) file.append(reinterpret_cast<const char*>(data + 2), size - 2);
      break;
    }
    default:
      file = f.Base;
      break;
  }
  WriteFile(path, file);
  setenv("CORVANE_REGISTRY", path.c_str(), 1);
  if (mode == 3)
    RoundTrip(data, size);
  else
    Exercise();
  return 0;
}
