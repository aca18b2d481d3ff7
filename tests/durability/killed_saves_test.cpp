// Saves killed part-way, for every kind of file the program writes. The real save path runs in
// a child process that saves for ever and is killed with SIGKILL at a random moment within
// about two saves; a fresh process then reads what is on disk with the program's own loader (as
// the next run of the program would), saves once more without being disturbed and reads again,
// and the directory must hold the expected files and nothing else.
//
// Each kind's check says what "whole" means for it: a replaced file holds exactly the old or
// the new contents (never a mixture, never empty, never missing), a settings store opens and
// holds each value's old or new data, and a log being recorded reads back as a prefix of the
// recorded frames in which a line cut short is never read as a frame.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel/core/message.h"
#include "host/tree/Cv_tree.h"
#include "platform/registry/Registry.h"
#include "plugins/mcpic/register_image_file.h"
#include "plugins/trace/can_log.h"
#include "plugins/trace/trace_recorder.h"
#include "shell/project_files.h"
#include "shell/recent_documents.h"
#include "shell/template_list.h"
#include "tests/support/test_environment.h"

namespace {

#ifdef CV_KILLS_PER_KIND
constexpr int kKillsPerKind = CV_KILLS_PER_KIND;
#else
constexpr int kKillsPerKind = 200;
#endif

using TClock = std::chrono::steady_clock;
// Called by a killed child once its first save is complete, with that save's duration.
using TNotify = std::function<void(int64_t micros)>;

// What a check found: Fault is empty when the files are whole; Seen names the version found
// (for the tally of outcomes).
struct TVerdict {
  std::string Fault;
  std::string Seen;
};

// A kind of file: how to save it for ever (the killed child), once (the next run), and how the
// program's loader judges what is on disk.
struct TFileKind {
  const char* Name;
  std::vector<std::string> Files;     // names the directory must hold after a save
  std::vector<std::string> MayExist;  // names it may hold besides
  std::function<void(const std::string& dir)> SaveOnce;
  std::function<void(const std::string& dir, const TNotify& notify)> SaveForEver;
  std::function<TVerdict(const std::string& dir)> Check;
};

// Test names and failure messages name the kind.
void PrintTo(const TFileKind& kind, std::ostream* os) { *os << kind.Name; }

std::string ReadFile(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<size_t>(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// Reads `size` bytes; false when the writer went away first.
bool ReadExactly(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Alternates two contents: "saves for ever" is B, A, B, A, ... and the next run saves A.
void AlternateForEver(const std::string& dir, const TNotify& notify,
                      const std::function<void(const std::string& dir, bool b)>& save) {
  const auto start = TClock::now();
  save(dir, true);
  notify(std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - start).count());
  for (bool b = false;; b = !b) save(dir, b);
}

// The outcome of comparing `bytes` with the two contents a replaced file may hold.
TVerdict OneOf(const std::string& what, bool exists, const std::string& bytes, const std::string& a,
               const std::string& b) {
  if (!exists) return {what + " is missing", ""};
  if (bytes == a) return {"", "A"};
  if (bytes == b) return {"", "B"};
  return {what + " holds neither whole version (" + std::to_string(bytes.size()) + " bytes; the versions have " +
              std::to_string(a.size()) + " and " + std::to_string(b.size()) + ")",
          ""};
}

// ---- Project and template files (WriteTreeFile) --------------------------------------------

constexpr size_t kNoteSize = 24 * 1024;

Cv_tree::TRegistryTree ProjectTree(bool b, bool asTemplate) {
  Cv_tree::TRegistryTree tree;
  const std::string note(kNoteSize, b ? 'b' : 'a');
  tree.WriteString("/Root/Config/Windows/Window1/State/Note", note);
  tree.WriteInteger("/Root/Config/Global/UseHex", b ? 1 : 0);
  if (asTemplate) {
    tree.WriteString("/Root/Config/CorvaneTemplate/LongName", b ? "Version B" : "Version A");
    tree.WriteString("/Root/Config/CorvaneTemplate/ShortName", "Durable");
    tree.WriteString("/Root/Config/CorvaneTemplate/Icon", "DEFAULT");
  }
  return tree;
}

void WriteProject(const std::string& file, bool b, bool asTemplate) {
  const Shell::TWriteResult result = Shell::WriteTreeFile(ProjectTree(b, asTemplate), Shell::kConfigRoot, file);
  if (!result.Ok) throw std::runtime_error(result.Message);
}

// The project or template and its backup are each one whole version that the loader reads.
TVerdict CheckProject(const std::string& dir, const std::string& name, const std::string& backupName, bool asTemplate) {
  const std::string a = ProjectTree(false, asTemplate).FormatKey(Shell::kConfigRoot);
  const std::string b = ProjectTree(true, asTemplate).FormatKey(Shell::kConfigRoot);
  bool exists = false;
  const std::string bytes = ReadFile(dir + "/" + name, exists);
  TVerdict verdict = OneOf(name, exists, bytes, a, b);
  if (!verdict.Fault.empty()) return verdict;
  const std::string backup = ReadFile(dir + "/" + backupName, exists);
  if (exists && backup != a && backup != b) return {backupName + " holds neither whole version", ""};

  const std::string expectedNote(kNoteSize, verdict.Seen == "B" ? 'b' : 'a');
  if (asTemplate) {
    Shell::TIconInfo info;
    if (!Shell::ReadTemplateInfo(dir + "/" + name, info)) return {"the template list refuses " + name, ""};
    if (info.LongName != "Version " + verdict.Seen) return {"the template describes itself as " + info.LongName, ""};
    if (Shell::ReadTemplateDirectory(dir).size() != 1) return {"the template list does not hold one template", ""};
    return verdict;
  }
  Cv_tree::TRegistryTree tree;
  Shell::TLoadFailure failure;
  if (!Shell::LoadTreeFile(tree, Shell::kConfigRoot, dir + "/" + name, failure)) return {failure.Text, ""};
  if (tree.ReadStringDef("/Root/Config/Windows/Window1/State/Note", "") != expectedNote)
    return {"the project loads with another note", ""};
  return verdict;
}

TFileKind ProjectKind(bool asTemplate) {
  const std::string name = asTemplate ? "durable.cvt" : "durable.cvc";
  const auto save = [name, asTemplate](const std::string& dir, bool b) {
    WriteProject(dir + "/" + name, b, asTemplate);
  };
  return {asTemplate ? "template" : "project",
          {name, "durable.BAK"},
          {},
          [save](const std::string& dir) { save(dir, false); },
          [save](const std::string& dir, const TNotify& notify) { AlternateForEver(dir, notify, save); },
          [name, asTemplate](const std::string& dir) { return CheckProject(dir, name, "durable.BAK", asTemplate); }};
}

// ---- Configuration tree (TRegistryTree::SaveKey) -------------------------------------------

Cv_tree::TRegistryTree SettingsTree(bool b) {
  Cv_tree::TRegistryTree tree;
  for (int i = 0; i < 120; ++i) {
    const std::string key = "/Root/Settings/Group" + std::to_string(i % 20) + "/Item" + std::to_string(i);
    tree.WriteString(key + "/Text", std::string(200, b ? 'B' : 'A'));
    tree.WriteInteger(key + "/Number", b ? -i : i);
  }
  return tree;
}

// A file the program replaces as a whole, saved as A and B in turn: found as exactly the bytes
// of one of them, and loaded by the program's loader as that version.
TFileKind ReplacedFileKind(const char* name, const std::string& file,
                           const std::function<void(const std::string& path, bool b)>& save,
                           const std::function<std::string(bool b)>& bytesOf,
                           const std::function<bool(const std::string& path, bool b)>& loadsAs) {
  const auto saveIn = [file, save](const std::string& dir, bool b) { save(dir + "/" + file, b); };
  return {name,
          {file},
          {},
          [saveIn](const std::string& dir) { saveIn(dir, false); },
          [saveIn](const std::string& dir, const TNotify& notify) { AlternateForEver(dir, notify, saveIn); },
          [name, file, bytesOf, loadsAs](const std::string& dir) {
            const std::string path = dir + "/" + file;
            bool exists = false;
            const std::string bytes = ReadFile(path, exists);
            TVerdict verdict = OneOf(file, exists, bytes, bytesOf(false), bytesOf(true));
            if (verdict.Fault.empty() && !loadsAs(path, verdict.Seen == "B"))
              verdict.Fault = std::string("the ") + name + " loads as another version";
            return verdict;
          }};
}

TFileKind TreeKind() {
  return ReplacedFileKind(
      "configuration tree", "settings.tree",
      [](const std::string& path, bool b) { SettingsTree(b).SaveKey("/Root", path); },
      [](bool b) { return SettingsTree(b).FormatKey("/Root"); },
      [](const std::string& path, bool b) {
        Cv_tree::TRegistryTree tree;
        tree.LoadKey("/Root", path);
        return tree.ReadIntegerDef("/Root/Settings/Group19/Item119/Number", 0) == (b ? -119 : 119);
      });
}

// ---- Register image (SaveIntelHex) ---------------------------------------------------------

mcpic_mainwin::TRegisterFileImage RegisterImage(bool b) {
  mcpic_mainwin::TRegisterFileImage image{};
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(b ? 255 - i : i);
  return image;
}

TFileKind IntelHexKind() {
  return ReplacedFileKind(
      "register image", "registers.hex",
      [](const std::string& path, bool b) { mcpic_mainwin::SaveIntelHex(path, RegisterImage(b)); },
      [](bool b) { return mcpic_mainwin::FormatIntelHex(RegisterImage(b)); },
      [](const std::string& path, bool b) {
        mcpic_mainwin::TRegisterFileImage image{};
        mcpic_mainwin::LoadIntelHex(path, image);
        return image == RegisterImage(b);
      });
}

// ---- Recent documents (AddToRecentDocuments) -----------------------------------------------

constexpr const char* kRecentDocument = "/home/user/projects/durable.cvc";
constexpr const char* kOtherBookmark = "file:///home/user/notes/other.txt";

// The time given to the save that raises our entry's count to `count`: so a file whose times
// and count do not belong together is a mixture of two versions.
std::string RecentTime(int64_t count) {
  return QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc())
      .addSecs(count)
      .toString(Qt::ISODateWithMs)
      .toStdString();
}

struct TRecentState {
  std::string Fault;
  int64_t Count = 0;
};

// Reads the list as a file chooser would: well-formed XML whose root is <xbel>, with the other
// program's bookmark kept and ours once, its times those of the save that gave its count.
TRecentState ReadRecent(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.exists()) return {"the list is missing"};
  if (!file.open(QIODevice::ReadOnly)) return {"the list cannot be read"};
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return {"the list is empty"};
  QXmlStreamReader reader(bytes);
  int depth = 0, ours = 0, others = 0;
  bool inOurs = false;
  TRecentState state;
  QString modified, applicationModified;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      const QString name = reader.qualifiedName().toString();
      const auto attributes = reader.attributes();
      if (depth == 1 && name != QLatin1String("xbel")) return {"the root is not <xbel>"};
      if (depth == 2 && name == QLatin1String("bookmark")) {
        const QString href = attributes.value(QStringLiteral("href")).toString();
        inOurs = href == QString::fromUtf8(QUrl::fromLocalFile(kRecentDocument).toEncoded());
        if (inOurs) {
          ++ours;
          modified = attributes.value(QStringLiteral("modified")).toString();
        } else if (href == QLatin1String(kOtherBookmark)) {
          ++others;
        }
      }
      if (inOurs && name == QLatin1String("bookmark:application")) {
        state.Count = attributes.value(QStringLiteral("count")).toLongLong();
        applicationModified = attributes.value(QStringLiteral("modified")).toString();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (--depth == 1) inOurs = false;
    }
  }
  if (reader.hasError()) return {"the list is not well-formed XML: " + reader.errorString().toStdString()};
  if (others != 1) return {"the other program's bookmark was lost"};
  if (ours != 1) return {"our document is listed " + std::to_string(ours) + " times"};
  const QString expected = QString::fromStdString(RecentTime(state.Count));
  if (modified != expected || applicationModified != expected)
    return {"the entry's times do not belong to its count " + std::to_string(state.Count)};
  return state;
}

void AddRecent(const std::string& dir, int64_t count) {
  const Shell::TRecentResult result = Shell::AddToRecentDocuments(
      dir + "/" + Shell::kRecentDocumentsFile, kRecentDocument, "application/x-corvane-project", RecentTime(count));
  if (!result.Ok) throw std::runtime_error(result.Error);
}

TFileKind RecentKind() {
  const auto next = [](const std::string& dir) {
    const std::string path = dir + "/" + Shell::kRecentDocumentsFile;
    if (!QFile::exists(QString::fromStdString(path))) {
      std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<xbel version=\"1.0\" "
                             "xmlns:bookmark=\"http://www.freedesktop.org/"
                             "standards/desktop-bookmarks\""
                             " xmlns:mime=\"http://www.freedesktop.org/"
                             "standards/shared-mime-info\">\n"
                             "  <bookmark href=\""
                          << kOtherBookmark
                          << "\" added=\"2023-05-01T10:00:00Z\" "
                             "modified=\"2023-05-01T10:00:00Z\""
                             " visited=\"2023-05-01T10:00:00Z\"/>\n</xbel>\n";
      return int64_t{1};
    }
    const TRecentState state = ReadRecent(path);
    if (!state.Fault.empty()) throw std::runtime_error(state.Fault);
    return state.Count + 1;
  };
  return {"recent documents",
          {Shell::kRecentDocumentsFile},
          {},
          [next](const std::string& dir) { AddRecent(dir, next(dir)); },
          [next](const std::string& dir, const TNotify& notify) {
            int64_t count = next(dir);
            const auto start = TClock::now();
            AddRecent(dir, count++);
            notify(std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - start).count());
            for (;;) AddRecent(dir, count++);
          },
          [](const std::string& dir) {
            const TRecentState state = ReadRecent(dir + "/" + Shell::kRecentDocumentsFile);
            return TVerdict{state.Fault, state.Count % 2 == 0 ? "even count" : "odd count"};
          }};
}

// ---- Settings store (the registry) ---------------------------------------------------------

constexpr const char* kRegistryKey = "Software\\Corvane\\Durability";
constexpr int kRegistryValues = 4;

std::string RegistryData(bool b, int value) {
  return std::string(static_cast<size_t>(16 * 1024 + value * 1000), static_cast<char>((b ? 'A' : 'a') + value));
}

void UseRegistryIn(const std::string& dir) { ::setenv("CORVANE_REGISTRY", (dir + "/registry.sqlite3").c_str(), 1); }

// Every value in its own transaction, as the program writes them.
void WriteRegistry(const std::string& dir, bool b) {
  UseRegistryIn(dir);
  Registry::HKEY key = 0;
  if (Registry::RegCreateKeyEx(Registry::HKEY_CURRENT_USER, kRegistryKey, Registry::KEY_ALL_ACCESS, key) !=
      Registry::ERROR_SUCCESS)
    throw std::runtime_error("cannot create the key");
  for (int v = 0; v < kRegistryValues; ++v) {
    const std::string data = RegistryData(b, v);
    if (Registry::RegSetValueEx(key, "Value" + std::to_string(v), Registry::REG_BINARY,
                                reinterpret_cast<const uint8_t*>(data.data()),
                                static_cast<uint32_t>(data.size())) != Registry::ERROR_SUCCESS)
      throw std::runtime_error("cannot set a value");
  }
  Registry::RegCloseKey(key);
}

TVerdict CheckRegistry(const std::string& dir) {
  const std::string file = dir + "/registry.sqlite3";
  sqlite3* db = nullptr;
  std::string integrity;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      integrity = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  if (integrity != "ok") return {"the store fails its integrity check: " + integrity, ""};

  UseRegistryIn(dir);
  Registry::HKEY key = 0;
  if (Registry::RegOpenKeyEx(Registry::HKEY_CURRENT_USER, kRegistryKey, Registry::KEY_READ, key) !=
      Registry::ERROR_SUCCESS)
    return {"the key is missing from the store", ""};
  TVerdict verdict;
  for (int v = 0; v < kRegistryValues; ++v) {
    std::string data(64 * 1024, '\0');
    uint32_t size = static_cast<uint32_t>(data.size()), type = 0;
    const std::string name = "Value" + std::to_string(v);
    if (Registry::RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(data.data()), size) !=
        Registry::ERROR_SUCCESS) {
      verdict.Fault = name + " is missing";
      break;
    }
    data.resize(size);
    if (type != Registry::REG_BINARY || (data != RegistryData(false, v) && data != RegistryData(true, v))) {
      verdict.Fault = name + " holds neither its old nor its new data";
      break;
    }
    verdict.Seen += data == RegistryData(true, v) ? 'B' : 'A';
  }
  Registry::RegCloseKey(key);
  return verdict;
}

TFileKind RegistryKind() {
  return {"settings store",
          {"registry.sqlite3"},
          {"registry.sqlite3-wal", "registry.sqlite3-shm"},
          [](const std::string& dir) { WriteRegistry(dir, false); },
          [](const std::string& dir, const TNotify& notify) {
            // The store is opened (and what a killed writer left in its log recovered) as the
            // program starts, so that the kills fall on the writes of values.
            UseRegistryIn(dir);
            uint32_t subKeys = 0;
            Registry::RegQueryInfoKey(Registry::HKEY_CURRENT_USER, &subKeys, nullptr);
            AlternateForEver(dir, notify, WriteRegistry);
          },
          CheckRegistry};
}

// ---- Log recording (TTraceRecorder) --------------------------------------------------------

constexpr uint32_t kFramesPerFlush = 6000;
constexpr int64_t kRecordingStart = 1700000000000000;  // wall-clock microseconds

int64_t FixedClock() { return kRecordingStart; }

// Frame i of a recording: lengths 0..8 and data that differ from frame to frame, so that a line
// cut after any byte pair of its data would read as another frame.
Trace::TTraceFrame RecordedFrame(uint64_t i) {
  std::array<uint8_t, 8> data{};
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(i * 7 + k * 31 + 1);
  const bool extended = i % 5 == 0;
  const int32_t id = static_cast<int32_t>(extended ? (i * 2654435761u) & 0x1FFFFFFF : i & 0x7FF);
  return Trace::MakeTraceFrame(id, static_cast<int32_t>(i % 9), extended ? kfExtended : 0, static_cast<uint32_t>(i),
                               static_cast<uint8_t>(i % 2), data);
}

void Record(Trace::TTraceRecorder& recorder, uint64_t& next, uint32_t count) {
  std::string error;
  for (uint32_t k = 0; k < count; ++k)
    if (!recorder.Record(RecordedFrame(next++), error)) throw std::runtime_error(error);
  if (!recorder.Flush(error)) throw std::runtime_error(error);
}

TFileKind LogKind() {
  return {"log recording",
          {"trace.log"},
          {},
          [](const std::string& dir) {
            Trace::TTraceRecorder recorder(&FixedClock);
            std::string error;
            if (!recorder.Start(dir + "/trace.log", error)) throw std::runtime_error(error);
            uint64_t next = 0;
            Record(recorder, next, kFramesPerFlush);
            if (!recorder.Stop(error)) throw std::runtime_error(error);
          },
          [](const std::string& dir, const TNotify& notify) {
            Trace::TTraceRecorder recorder(&FixedClock);
            std::string error;
            if (!recorder.Start(dir + "/trace.log", error)) throw std::runtime_error(error);
            uint64_t next = 0;
            const auto start = TClock::now();
            Record(recorder, next, kFramesPerFlush);
            notify(std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - start).count());
            for (;;) Record(recorder, next, kFramesPerFlush);
          },
          [](const std::string& dir) {
            CanLog::TLogReader reader;
            std::string error;
            if (!reader.Open(dir + "/trace.log", error)) return TVerdict{error, ""};
            uint64_t frames = 0;
            CanLog::TLogFrame frame;
            bool cut = false;
            for (;;) {
              const CanLog::TLogReader::TResult result = reader.Next(frame);
              if (result == CanLog::TLogReader::End) break;
              if (result == CanLog::TLogReader::Bad) {
                // Only the cut end of the recording, and only as its very last line.
                if (cut || reader.Error().find("cut off at the end of the file") == std::string::npos)
                  return TVerdict{"frame " + std::to_string(frames) + ": " + reader.Error(), ""};
                cut = true;
                continue;
              }
              if (cut) return TVerdict{"a frame follows the cut end", ""};
              const Trace::TTraceFrame recorded = RecordedFrame(frames);
              if (!(frame ==
                    Trace::ToLogFrame(recorded, kRecordingStart + static_cast<int64_t>(recorded.TimeStamp) * 1000)))
                return TVerdict{"frame " + std::to_string(frames) + " reads back as " + CanLog::FormatLine(frame), ""};
              ++frames;
            }
            // What the first flush handed to the file was there before the kill.
            if (frames < kFramesPerFlush) return TVerdict{"only " + std::to_string(frames) + " frames are left", ""};
            return TVerdict{"", cut ? "cut last line" : "whole lines"};
          }};
}

// ---- The harness ---------------------------------------------------------------------------

// Runs `body` in a child process and answers what it answered; a child that dies or throws
// answers why.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "cannot make a pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "cannot fork";
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer;
    try {
      answer = body();
    } catch (const std::exception& e) {
      answer = std::string("exception: ") + e.what();
    }
    WriteAll(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer = ReadAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child died (status " + std::to_string(status) + ")";
  return answer;
}

// The system call a process is blocked in ("running" when it is not), for the tally of where
// the kills landed.
std::string SystemCallOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first)) return "unknown";
  static const std::map<long, const char*> kNames = {
      {SYS_write, "write"},         {SYS_pwrite64, "pwrite"}, {SYS_fsync, "fsync"},      {SYS_fdatasync, "fdatasync"},
      {SYS_rename, "rename"},       {SYS_renameat, "rename"}, {SYS_renameat2, "rename"}, {SYS_link, "link"},
      {SYS_linkat, "link"},         {SYS_open, "open"},       {SYS_openat, "open"},      {SYS_unlink, "unlink"},
      {SYS_unlinkat, "unlink"},     {SYS_fcntl, "fcntl"},     {SYS_flock, "flock"},      {SYS_close, "close"},
      {SYS_getdents64, "getdents"}, {SYS_pread64, "pread"},   {SYS_read, "read"},        {SYS_ftruncate, "ftruncate"},
  };
  if (first == "running") return first;
  const auto found = kNames.find(std::strtol(first.c_str(), nullptr, 10));
  return found != kNames.end() ? found->second : "other";
}

// Kills the child on every way out of a test, so that no saving process outlives a failure.
struct TChild {
  pid_t Pid = -1;
  ~TChild() {
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }
};

class KilledSaves : public CvTest::TTempEnvironment, public ::testing::WithParamInterface<TFileKind> {};

TEST_P(KilledSaves, LeaveOneWholeVersionThatLoadsAndNoLitter) {
  const TFileKind& kind = GetParam();
  const std::string dir = TempDir() + "/files";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  const auto expectOnlyExpectedFiles = [&](const std::string& when) {
    std::vector<std::string> names = CvTest::DirectoryEntries(dir);
    for (const std::string& name : kind.Files) {
      const auto it = std::find(names.begin(), names.end(), name);
      EXPECT_NE(it, names.end()) << when << ": " << name << " is missing";
      if (it != names.end()) names.erase(it);
    }
    std::erase_if(names, [&](const std::string& n) {
      return std::find(kind.MayExist.begin(), kind.MayExist.end(), n) != kind.MayExist.end();
    });
    EXPECT_EQ(names, std::vector<std::string>{}) << when << ": left behind";
  };
  // Saved twice, so that a backup exists where the kind keeps one.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(InChild([&] {
                kind.SaveOnce(dir);
                return std::string();
              }),
              "");
  expectOnlyExpectedFiles("before the first kill");

  std::mt19937 random(20240601u);
  std::map<std::string, int> seen, calls;
  int64_t slowest = 0;
  for (int kill = 0; kill < kKillsPerKind; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TChild child;
    child.Pid = ::fork();
    ASSERT_GE(child.Pid, 0);
    if (child.Pid == 0) {
      ::close(fds[0]);
      try {
        kind.SaveForEver(dir, [&](int64_t micros) { WriteAll(fds[1], &micros, sizeof micros); });
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the save failed: %s\n", e.what());
      }
      ::_exit(3);
    }
    ::close(fds[1]);
    int64_t saveMicros = -1;
    const bool notified = ReadExactly(fds[0], &saveMicros, sizeof saveMicros);
    ::close(fds[0]);
    ASSERT_TRUE(notified) << "the saving process stopped before its first save was done";
    slowest = std::max(slowest, saveMicros);
    // Anywhere in the next two saves: the write, the flushes and the renames all get their
    // share.
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int64_t>(0, 2 * std::max<int64_t>(saveMicros, 1))(random)));
    ++calls[SystemCallOf(child.Pid)];
    ASSERT_EQ(::kill(child.Pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.Pid, &status, 0), child.Pid);
    child.Pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving process ended by itself";

    // The next run: what the killed save left, then one more save.
    std::string seenNow;
    const std::string fault = InChild([&] {
      const TVerdict afterKill = kind.Check(dir);
      if (!afterKill.Fault.empty()) return "after the kill: " + afterKill.Fault;
      kind.SaveOnce(dir);
      const TVerdict afterSave = kind.Check(dir);
      if (!afterSave.Fault.empty()) return "after one more save: " + afterSave.Fault;
      return "=" + afterKill.Seen;
    });
    ASSERT_EQ(fault.substr(0, 1), "=") << fault;
    ++seen[fault.substr(1)];
    expectOnlyExpectedFiles("after one more save");
    if (HasFailure()) break;
  }
  std::string tally;
  for (const auto& [what, count] : seen) tally += " " + what + ": " + std::to_string(count) + ";";
  std::string where;
  for (const auto& [what, count] : calls) where += " " + what + ": " + std::to_string(count) + ";";
  std::printf("[ %s ] %d kills (slowest first save %lld us); found:%s killed in:%s\n", kind.Name, kKillsPerKind,
              static_cast<long long>(slowest), tally.c_str(), where.c_str());
  // Kills that all fell on one side of the saves would leave one version every time.
  if (std::string(kind.Name) != "log recording") {
    EXPECT_GE(seen.size(), 2u) << tally;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFileKind, KilledSaves,
                         ::testing::Values(ProjectKind(false), ProjectKind(true), TreeKind(), IntelHexKind(),
                                           RecentKind(), RegistryKind(), LogKind()),
                         [](const ::testing::TestParamInfo<TFileKind>& kind) {
                           std::string name = kind.param.Name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
