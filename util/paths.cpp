#include "util/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "util/utils_core.h"

namespace Utils {

namespace {

// Longest name GetTemporaryFile returns and longest current directory GetCurrentDir reports:
// the sizes of the buffers callers have always passed.
constexpr size_t kMaxTemporaryName = 511;
constexpr size_t kMaxCurrentDir = 499;
constexpr size_t kMaxPathElement = 255;
constexpr const char* kBackupExtension = ".BAK";

char UpCaseAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A name with a NUL byte would reach the system cut at that byte, i.e. as another file.
bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

std::string DirsValue(const char* name, const std::string& fallback) {
  std::string value = GetAppRegistryString("Dirs", name, "");
  return value.empty() ? fallback : value;
}

int CompareTextAscii(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(UpCaseAscii(a[i]));
    const auto cb = static_cast<unsigned char>(UpCaseAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Creates "<dir>/<prefix><hex>.TMP" (just "<prefix><hex>.TMP" for an empty `dir`) with
// O_EXCL, so an existing file is never taken over. The numbers are tried from a start that
// differs between calls and processes, through all 65535 of them at most.
std::string CreateUniqueFile(const std::string& dir, const std::string& prefix) {
  if (HasNul(dir) || HasNul(prefix)) return {};
  std::string head = dir;
  if (!head.empty() && head.back() != '/') head += '/';
  head += prefix;
  if (head.size() + 4 + 4 > kMaxTemporaryName) return {};

  static std::atomic<uint32_t> calls{0};
  const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint32_t start = (static_cast<uint32_t>(ticks ^ (ticks >> 20)) + static_cast<uint32_t>(::getpid()) * 7919u +
                          calls.fetch_add(1) * 40503u) %
                         0xFFFFu;
  for (uint32_t i = 0; i < 0xFFFFu; ++i) {
    const uint32_t number = (start + i) % 0xFFFFu + 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "%X.TMP", static_cast<unsigned>(number));
    const std::string candidate = head + tail;
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string ExpandPath(const std::string& s) {
  const std::string& app = GlobalState->AppDirectory;
  std::string result;
  result.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '$' || i + 1 == s.size()) {
      result += s[i];
      continue;
    }
    const char letter = s[++i];
    switch (UpCaseAscii(letter)) {
      case '$': result += '$'; break;
      case 'E': result += app; break;
      case 'D': result += DirsValue("Database", app + "/DATA"); break;
      case 'H': result += DirsValue("Help", app + "/HELP"); break;
      case 'I': result += DirsValue("InfoFiles", app + "/INFO"); break;
      case 'M': result += DirsValue("Macros", app + "/MACROS"); break;
      case 'P': result += DirsValue("Plugin", app); break;
      case 'T': result += DirsValue("Templates", app + "/TEMPLATES"); break;
      default:
        result += '$';
        result += letter;
        break;
    }
  }
  return result;
}

std::string MakeBackupFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  std::string base = dot != std::string::npos && name.size() - dot <= 4 ? name.substr(0, dot) : name;
  // Cut where a character starts, so the name stays valid UTF-8 when it was.
  constexpr size_t kMaxBase = kMaxBackupPath - 4;
  if (base.size() > kMaxBase) {
    size_t cut = kMaxBase;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return base + kBackupExtension;
}

bool MakeBackupFile(const std::string& name) {
  if (name.empty()) return true;
  if (HasNul(name)) return false;
  const std::string backup = MakeBackupFileName(name);
  // Deleting the backup would delete the file itself.
  if (backup == name) return true;
  // unlink, unlike remove, never takes a directory of that name with it.
  ::unlink(backup.c_str());
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  return ::rename(name.c_str(), backup.c_str()) == 0;
}

void CreateFileWithBackup(std::ofstream& file, const std::string& name) {
  if (file.is_open()) file.close();
  file.clear();
  (void)MakeBackupFile(name);
  int error = EINVAL;
  if (!HasNul(name)) {
    errno = 0;
    file.open(name, std::ios::out | std::ios::trunc);
    error = errno != 0 ? errno : EIO;
  }
  if (!file.is_open()) {
    file.close();
    throw EInOutError("Cannot create file \"" + name + "\": " + std::generic_category().message(error) + ".");
  }
}

std::string GetTemporaryFile(const std::string& dir) {
  if (!dir.empty()) return CreateUniqueFile(dir, "CV");
  const char* tmp = std::getenv("TMPDIR");
  return CreateUniqueFile(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "CV");
}

std::string GenerateRandomFileName() {
  std::string prefix;
  for (const char c : GlobalState->GetTempfilePrefix().substr(0, 3))
    if (c != '/' && c != '\0') prefix += c;
  return CreateUniqueFile("", prefix);
}

std::string GetCurrentDir() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
  std::string dir(buffer);
  return dir.size() <= kMaxCurrentDir ? dir : std::string();
}

std::string MakeUnique(const std::string& name, std::vector<std::string>& sortedList) {
  const std::string base = MangleIdentifier(name);
  // Every candidate is a different text, so at most sortedList.size() of them can be taken:
  // the loop always ends.
  for (uint64_t n = 0;; ++n) {
    const std::string candidate = n == 0 ? base : base + "_" + std::to_string(n);
    // A plain binary search: well defined even on a list that is not sorted after all.
    size_t low = 0;
    size_t high = sortedList.size();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (CompareTextAscii(sortedList[mid], candidate) < 0)
        low = mid + 1;
      else
        high = mid;
    }
    if (low == sortedList.size() || CompareTextAscii(sortedList[low], candidate) != 0) {
      sortedList.insert(sortedList.begin() + static_cast<std::ptrdiff_t>(low), candidate);
      return candidate;
    }
  }
}

std::string AddBackslash(const std::string& s) { return !s.empty() && s.back() == '/' ? s : s + "/"; }

std::string AddPathElements(const std::string& path, const std::string& element) {
  if (path.empty()) return element;
  if (element.empty()) return path;
  if (path.back() == '/' || element.front() == '/') return path + element;
  return path + "/" + element;
}

std::string RemoveLastPathElement(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return path;
  return path.substr(0, slash);
}

std::string GetLastPathElement(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, kMaxPathElement);
}

}  // namespace Utils
