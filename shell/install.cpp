/*
 * Installs and removes the program's settings: registry keys are written or deleted through the
 * Registry wrapper, desktop files are written or removed below the XDG data folder, and the
 * desktop database tools are run as child processes with a deadline. Installing runs
 * WriteRegistryEntries, which calls WriteKey once per key, then InstallDesktopFiles, which goes
 * through WriteFile and MakeDirectories and ends in UpdateDesktopDatabases, RunDatabaseTool and
 * WaitForChild. A registry or file failure throws EInstallError at once, and whatever was written
 * before it stays written. The same helpers register the automation server's keys and its
 * activation file, and ReadSupportInfo and ReadSupportLinks read back the "URL" values that
 * installing stores. The readers and the tool runner are noexcept and turn failures into empty
 * results or a TToolResult.
 */
#include "shell/install.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/registry/Registry.h"
#include "shell/automation_names.h"
#include "shell/shell_texts.h"
#include "util/Utils.h"
#include "util/clock.h"

// The process environment, handed unchanged to each spawned database tool.
extern char** environ;

namespace Install {

EInstallError::~EInstallError() = default;

namespace {

// Stored as the "Mask" value under "URL"; ReadSupportLinks lists link i only when bit i of this
// value is set.
constexpr int32_t kInstalledMask = 21;

// ParseSupportLink uses this as the substr count, so longer address text is cut to this length and
// shorter text is kept whole.
constexpr size_t kMaxAddressLength = 255;

using Registry::HKEY;

// One value to write under a key. Type decides whether WriteKey uses Text or Number, and the other
// field is ignored. An empty Name writes the key's default value.
struct TValue {
  std::string Name;
  uint32_t Type;
  std::string Text;  // REG_SZ
  int32_t Number;    // REG_DWORD
};

TValue Text(std::string name, std::string text) { return {std::move(name), Registry::REG_SZ, std::move(text), 0}; }
TValue Number(std::string name, int32_t number) { return {std::move(name), Registry::REG_DWORD, {}, number}; }

// Used only in error texts, for example the root's name followed by "\Modules\Exclude".
std::string KeyName(HKEY root, const std::string& path) { return Registry::RootName(root) + "\\" + path; }

[[noreturn]] void RaiseRegistryError(const char* action, HKEY root, const std::string& path, Registry::LONG code) {
  throw EInstallError(Shell::RegistryKeyErrorText(action, KeyName(root, path), code));
}

// Opens the key (creating it and its parents), writes its values and closes it again, so
// that every key is complete before the next one is started.
void WriteKey(HKEY root, const std::string& path, const std::vector<TValue>& values) {
  // The closer is built only after a successful create, so a failed create never closes an unset
  // handle. From then on it closes the key even when a later value write throws.
  HKEY key = 0;
  Registry::LONG rc = Registry::RegCreateKeyEx(root, path, Registry::KEY_WRITE, key);
  if (rc != Registry::ERROR_SUCCESS) RaiseRegistryError("create", root, path, rc);
  struct TCloser {
    HKEY Key;
    ~TCloser() { Registry::RegCloseKey(Key); }
  } closer{key};
  for (const TValue& v : values) {
    if (v.Type == Registry::REG_SZ) {
      // REG_SZ data carries its terminating NUL, as every reader of the store expects.
      rc = Registry::RegSetValueEx(key, v.Name, Registry::REG_SZ, reinterpret_cast<const uint8_t*>(v.Text.c_str()),
                                   static_cast<uint32_t>(v.Text.size() + 1));
    } else {
      // DWORD data is laid out little-endian whatever the host's byte order, so 0x01020304 is
      // stored as bytes 04 03 02 01. The unsigned cast keeps the bit pattern, and -1 gives FF FF
      // FF FF.
      const auto u = static_cast<uint32_t>(v.Number);
      const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                                static_cast<uint8_t>(u >> 24)};
      rc = Registry::RegSetValueEx(key, v.Name, Registry::REG_DWORD, bytes, 4);
    }
    // A failed write throws at once. Values set before it stay written, and the closer still
    // closes the key.
    if (rc != Registry::ERROR_SUCCESS) RaiseRegistryError("write a value of", root, path, rc);
  }
}

// An empty path would name the whole hive; such a setting is never a reason to wipe it.
bool NamesAKey(const std::string& path) { return path.find_first_not_of('\\') != std::string::npos; }

void DeleteKeyTree(HKEY root, const std::string& path) {
  // A path of "" or of backslashes alone makes NamesAKey false, so nothing is deleted and no error
  // is raised.
  if (!NamesAKey(path)) return;
  const Registry::LONG rc = Registry::RegDeleteTree(root, path);
  // A key that is already gone counts as deleted, so uninstalling twice succeeds.
  if (rc != Registry::ERROR_SUCCESS && rc != Registry::ERROR_FILE_NOT_FOUND)
    RaiseRegistryError("delete", root, path, rc);
}

void WriteRegistryEntries(const std::string& programPath) {
  // The machine-wide keys below the application's path come first, then the file classes in the
  // classes-root hive.
  const std::string app = Utils::GlobalState->GetAppRegistryPath();
  const HKEY lm = Registry::HKEY_LOCAL_MACHINE;
  WriteKey(lm, Utils::JoinRegistryPath(app, "Dirs"),
           {Text("Templates", ""), Text("InfoFiles", ""), Text("Help", ""), Text("Macros", ""), Text("Plugin", "")});
  // Module file names are case-sensitive here, so the splash module is named as it is built.
  WriteKey(lm, Utils::JoinRegistryPath(app, "Modules"), {Text("Splash", "$E/wsplash.bpl")});
  // Written with no values: WriteKey still creates the key.
  WriteKey(lm, Utils::JoinRegistryPath(app, "Modules\\Exclude"), {});
  WriteKey(lm, Utils::JoinRegistryPath(app, "URL"),
           {Text("Base", Shell::kBaseLink), Text("Product", Shell::kProductLink), Text("EMail", Shell::kEMailLink),
            Text("OEMBase", Shell::kBaseLink), Text("OEMProduct", Shell::kProductLink), Text("OEMEMail", Shell::kEMailLink),
            Number("Mask", kInstalledMask)});

  const HKEY cr = Registry::HKEY_CLASSES_ROOT;
  // Both the program path and %1 are quoted, so paths with spaces reach the program as one
  // argument each.
  const std::string openCommand = "\"" + programPath + "\" \"%1\"";
  // Each extension key's default value names the class key written below it, and that class key
  // holds the type caption, the icon and the open command.
  WriteKey(cr, ".cvc", {Text("", "TrelsoCorvaneConfig")});
  WriteKey(cr, ".cvt", {Text("", "TrelsoCorvaneTemplate")});
  WriteKey(cr, ".hst", {Text("", "TrelsoCorvaneHistoryList")});
  WriteKey(cr, "TrelsoCorvaneConfig", {Text("", Shell::kConfigTypeName)});
  WriteKey(cr, "TrelsoCorvaneConfig\\DefaultIcon", {Text("", programPath + ",2")});
  WriteKey(cr, "TrelsoCorvaneConfig\\Shell\\Open\\Command", {Text("", openCommand)});
  WriteKey(cr, "TrelsoCorvaneTemplate", {Text("", Shell::kTemplateTypeName)});
  WriteKey(cr, "TrelsoCorvaneTemplate\\DefaultIcon", {Text("", programPath + ",3")});
  WriteKey(cr, "TrelsoCorvaneTemplate\\Shell\\Open\\Command", {Text("", openCommand)});
  WriteKey(cr, "TrelsoCorvaneHistoryList", {Text("", Shell::kHistoryTypeName), Text("NoOpen", Shell::kHistoryNoOpen)});
  WriteKey(cr, "TrelsoCorvaneHistoryList\\DefaultIcon", {Text("", programPath + ",4")});
}

void DeleteRegistryEntries() {
  DeleteKeyTree(Registry::HKEY_LOCAL_MACHINE, Utils::GlobalState->GetAppRegistryPath());
  // Every file-class key that installing writes is removed, each with everything below it.
  for (const char* key : {".cvc", ".cvt", ".hst", "TrelsoCorvaneConfig", "TrelsoCorvaneTemplate",
                          "TrelsoCorvaneHistoryList"})
    DeleteKeyTree(Registry::HKEY_CLASSES_ROOT, key);
  // The per-user tree is removed last. Installing never writes it.
  DeleteKeyTree(Registry::HKEY_CURRENT_USER, Utils::GlobalState->GetUserRegistryPath());
}

bool Confirmed(const char* question) {
  // Any result but OK, such as Cancel or closing the box, reads as no.
  return Utils::MessageDlg(question, Utils::mtInformation, Utils::TMsgDlgButtons{Utils::mbOK, Utils::mbCancel}) ==
         Utils::mrOk;
}

// Shown after uninstalling as well.
void ShowComplete() { Utils::MessageDlg(Shell::kInstallComplete, Utils::mtInformation, Utils::TMsgDlgButtons{Utils::mbOK}); }

// ---- desktop files ----

void MakeDirectories(const std::string& dir) {
  // Creates each prefix that ends before a '/', then the whole path. "/home/u/.local" tries
  // "/home", "/home/u" and "/home/u/.local". The search starts one past the previous slash, so a
  // leading '/' never yields the root alone, and an empty prefix is skipped.
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    const size_t next = dir.find('/', pos + 1);
    partial = dir.substr(0, next);
    pos = next;
    if (partial.empty()) continue;
    // An existing prefix is accepted here; only the full path is checked below to be a folder.
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
      throw EInstallError(Shell::CannotCreateFolderText(partial, std::strerror(errno)));
  }
  struct stat st {};
  // This catches a last component that exists as a file (mkdir gave EEXIST) and an empty dir,
  // whose stat fails.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw EInstallError(Shell::CannotCreateFolderText(dir, Shell::kNotAFolder));
}

void WriteFile(const std::string& path, const std::string& contents) {
  // The folders are made first, so the replacement has somewhere to go.
  MakeDirectories(path.substr(0, path.rfind('/')));
  const Utils::TFileReplaceResult result = Utils::ReplaceFileDurably(path, contents);
  if (!result.Ok) throw EInstallError(result.Message(path));
}

void RemoveFile(const std::string& path) {
  // ENOENT and ENOTDIR both mean there is no file at that path, which is what removal wants.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    throw EInstallError(Shell::CannotRemoveText(path, std::strerror(errno)));
}

std::string FindInPath(const std::string& tool) {
  if (tool.empty()) return {};
  // A name with a slash is not searched for; it only has to be executable.
  if (tool.find('/') != std::string::npos) return ::access(tool.c_str(), X_OK) == 0 ? tool : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // "<=" lets a trailing ':' give one last empty entry. For "/usr/bin:" the entries are "/usr/bin"
  // and "", and the empty one is searched as ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + tool;
    struct stat st {};
    // The candidate must be a regular, executable file, so a folder of the same name is passed
    // over.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

TToolResult Finished(int status) {
  // A nonzero exit and death by a signal both give Failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TToolResult::Succeeded : TToolResult::Failed;
}

// Waits for the child until the deadline, counted on the clock seam; kills and reaps it when it
// overstays. Each poll is bounded by the time left, so under a manual clock the deadline only
// passes when the clock is advanced.
TToolResult WaitForChild(pid_t pid, int timeoutMs) {
  Utils::IClock& clock = Utils::Clock();
  const Utils::TClockTime deadline = clock.Now() + std::chrono::milliseconds(timeoutMs);
  // A process descriptor lets poll() wait for the exit with the timeout; kernels older
  // than 5.3 have none and fall back to looking again shortly.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  for (;;) {
    // Reaps without blocking; a result of 0 means the child is still running.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // EINTR just loops again. Any other error gives Failed without killing anything.
    if (done < 0 && errno != EINTR) {
      if (pidfd >= 0) ::close(pidfd);
      return TToolResult::Failed;
    }
    // Recomputed each round from the clock, so an early or late wake-up never stretches the total
    // wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.Now()).count();
    // On expiry the child is killed and then reaped with a blocking wait that retries on EINTR, so
    // no exited child is left behind. The result is TimedOut whatever status the kill produced.
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (pidfd >= 0) ::close(pidfd);
      return TToolResult::TimedOut;
    }
    if (pidfd >= 0) {
      // A pidfd turns readable when the child exits, so poll returns early. poll's own result is
      // not checked, because the next waitpid decides.
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    } else {
      // Each step waits at most 10 ms; with 3 ms left it waits 3.
      clock.Wait(std::chrono::milliseconds(std::min<long long>(left, 10)));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return Finished(status);
}

}  // namespace

// ---- Install / uninstall ----------------------------------------------------------------

bool InstallProgram(bool silent) {
  // Declining writes nothing and returns false.
  if (!silent && !Confirmed(Shell::kInstallQuestion)) return false;
  const std::string programPath = Glstate::ExecutablePath();
  // The registry is written before the desktop files, so a file failure leaves the keys in place.
  WriteRegistryEntries(programPath);
  InstallDesktopFiles(programPath);
  if (!silent) ShowComplete();
  return true;
}

bool UninstallProgram(bool silent) {
  if (!silent && !Confirmed(Shell::kUninstallQuestion)) return false;
  // The keys go before the desktop files, so a file failure leaves them deleted.
  DeleteRegistryEntries();
  UninstallDesktopFiles();
  if (!silent) ShowComplete();
  return true;
}

// ---- Support links ------------------------------------------------------------------------

TSupportLink ParseSupportLink(int index, const std::string& text) {
  TSupportLink link;
  link.Index = index;
  // Splits at the first comma only: "Help,a,b" gives Name "Help" and Address "a,b". Text without a
  // comma is all Name, with an empty Address.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) {
    link.Name = text;
    return link;
  }
  link.Name = text.substr(0, comma);
  link.Address = text.substr(comma + 1, kMaxAddressLength);
  return link;
}

TSupportInfo ReadSupportInfo() noexcept {
  TSupportInfo info;
  try {
    // One read per value name, so Links holds indexes 0 to 5 in order.
    for (int i = 0; i < 6; ++i)
      info.Links.push_back(ParseSupportLink(i, Utils::GetAppRegistryString("URL", kSupportLinkValueNames[i], "")));
    // Reads -1 when "Mask" is absent.
    info.Mask = Utils::GetAppRegistryInteger("URL", "Mask", -1);
  } catch (...) {
    // Only allocation can fail here; an incomplete table reads as an empty one.
    info = TSupportInfo{};
    // The reset also puts Mask back to its default of -1, so the fallback is six empty links with
    // every bit set.
    for (int i = 0; i < 6; ++i) info.Links.push_back(TSupportLink{i, {}, {}});
  }
  return info;
}

std::vector<TSupportLink> ReadSupportLinks() noexcept {
  std::vector<TSupportLink> selected;
  try {
    const TSupportInfo info = ReadSupportInfo();
    // The cast keeps the bit pattern; -1 sets every bit and selects all listed links.
    const auto mask = static_cast<uint32_t>(info.Mask);
    // Only indexes below kSupportLinkCount are tested, so link 5 is never listed whatever the mask
    // says.
    for (int i = 0; i < kSupportLinkCount; ++i)
      if (mask & (1u << i)) selected.push_back(info.Links[static_cast<size_t>(i)]);
  } catch (...) {
    selected.clear();
  }
  return selected;
}

// ---- Desktop file associations --------------------------------------------------------------

std::string DataHome() {
  // An absolute XDG_DATA_HOME wins outright.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid for XDG base directories and are ignored.
  if (xdg && xdg[0] == '/') return xdg;
  std::string home;
  // HOME must be absolute too; otherwise the password entry's home folder is used.
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  // With no usable home the result is empty, which callers treat as having no desktop folder.
  if (home.empty()) return {};
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // Trailing slashes are dropped first: "/home/u//" gives "/home/u/.local/share", and a home of
  // "/" gives "/.local/share".
  return (home == "/" ? std::string() : home) + "/.local/share";
}

// ---- Automation server registration ----------------------------------------------------------

namespace {

std::string ClassKey() { return std::string("CLSID\\") + Shell::kAutomationClassId; }
std::string TypeLibKey() { return std::string("TypeLib\\") + Shell::kAutomationLibraryId; }
std::string InterfaceKey() { return std::string("Interface\\") + Shell::kAutomationInterfaceId; }

void DeleteKeyIfEmpty(HKEY root, const std::string& path) {
  HKEY key = 0;
  if (Registry::RegOpenKeyEx(root, path, Registry::KEY_READ, key) != Registry::ERROR_SUCCESS) return;
  // The name itself is never used. Any result but ERROR_NO_MORE_ITEMS, a too-small buffer
  // included, means an entry exists, so two bytes are enough.
  char name[2];
  uint32_t size = sizeof name;
  const bool hasKey = Registry::RegEnumKeyEx(key, 0, name, size) != Registry::ERROR_NO_MORE_ITEMS;
  // The enumeration writes size back, so it is reset before the second call.
  size = sizeof name;
  const bool hasValue = Registry::RegEnumValue(key, 0, name, size, nullptr, nullptr, nullptr) != Registry::ERROR_NO_MORE_ITEMS;
  Registry::RegCloseKey(key);
  // The key is closed before deletion is tried.
  if (!hasKey && !hasValue) DeleteKeyTree(root, path);
}

}  // namespace

std::string AutomationServiceFilePath() { return DataHome() + "/dbus-1/services/" + kServiceFileName; }

std::string AutomationServiceFileText(const std::string& programPath) {
  std::string text;
  // ServiceFileText returns false for a path that cannot go into an activation file, and that
  // becomes an error naming the path.
  if (!ServiceFileText(programPath, text)) throw EInstallError(Shell::ProgramPathNotActivatableText(programPath));
  return text;
}

void RegisterAutomationServer(const std::string& programPath, const std::string& interfaceFile) {
  // Built before any key is written, so a path that cannot be activated throws with the registry
  // untouched.
  const std::string serviceText = AutomationServiceFileText(programPath);
  const HKEY cr = Registry::HKEY_CLASSES_ROOT;
  const std::string classId = Shell::kAutomationClassId;
  const std::string libraryId = Shell::kAutomationLibraryId;
  const std::string version = Shell::kAutomationLibraryVersion;
  WriteKey(cr, Shell::kAutomationProgId, {Text("", Shell::kAutomationClassHelp)});
  WriteKey(cr, std::string(Shell::kAutomationProgId) + "\\CLSID", {Text("", classId)});
  WriteKey(cr, ClassKey(), {Text("", Shell::kAutomationClassHelp)});
  // The local-server command is the quoted program path followed by the automation switch.
  WriteKey(cr, ClassKey() + "\\LocalServer32", {Text("", "\"" + programPath + "\" " + Shell::kAutomationSwitch)});
  WriteKey(cr, ClassKey() + "\\ProgID", {Text("", Shell::kAutomationProgId)});
  WriteKey(cr, ClassKey() + "\\TypeLib", {Text("", libraryId)});
  WriteKey(cr, ClassKey() + "\\Version", {Text("", version)});
  WriteKey(cr, TypeLibKey() + "\\" + version, {Text("", Shell::kAutomationLibraryHelp)});
  WriteKey(cr, TypeLibKey() + "\\" + version + "\\0\\dbus", {Text("", interfaceFile)});
  WriteKey(cr, TypeLibKey() + "\\" + version + "\\FLAGS", {Text("", "0")});
  WriteKey(cr, TypeLibKey() + "\\" + version + "\\HELPDIR", {Text("", Utils::ExpandPath("$H"))});
  WriteKey(cr, InterfaceKey(), {Text("", Shell::kAutomationInterfaceName)});
  WriteKey(cr, InterfaceKey() + "\\TypeLib", {Text("", libraryId), Text("Version", version)});
  // The activation file comes last, after every key.
  WriteFile(AutomationServiceFilePath(), serviceText);
}

void UnregisterAutomationServer() {
  for (const std::string& key : {std::string(Shell::kAutomationProgId), ClassKey(), TypeLibKey(), InterfaceKey()})
    DeleteKeyTree(Registry::HKEY_CLASSES_ROOT, key);
  // The shared parents go too once nothing else is registered below them.
  for (const char* parent : {"CLSID", "TypeLib", "Interface"}) DeleteKeyIfEmpty(Registry::HKEY_CLASSES_ROOT, parent);
  // A file that is already missing is fine.
  RemoveFile(AutomationServiceFilePath());
}

std::string DesktopEntryPath() { return DataHome() + "/applications/" + kDesktopFileName; }

std::string MimePackagePath() { return DataHome() + "/mime/packages/" + kMimePackageName; }

void InstallDesktopFiles(const std::string& programPath) {
  // With no data folder there is nowhere to install, so installing fails, while uninstalling below
  // just skips the files.
  if (DataHome().empty()) throw EInstallError(Shell::kNoDesktopFolder);
  // The MIME package goes first and the desktop entry second; the databases are rebuilt once both
  // exist.
  WriteFile(MimePackagePath(), MimePackageText());
  WriteFile(DesktopEntryPath(), DesktopEntryText(programPath));
  UpdateDesktopDatabases();
}

void UninstallDesktopFiles() {
  if (DataHome().empty()) return;
  RemoveFile(DesktopEntryPath());
  RemoveFile(MimePackagePath());
  UpdateDesktopDatabases();
}

TToolResult RunDatabaseTool(const std::string& tool, const std::vector<std::string>& args, int timeoutMs) noexcept {
  try {
    const std::string program = FindInPath(tool);
    // NotFound is returned without spawning anything.
    if (program.empty()) return TToolResult::NotFound;

    // argv[0] is the tool name as given, not the resolved path. The char pointers point into
    // argvStrings, which is not changed again and outlives the spawn.
    std::vector<std::string> argvStrings{tool};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    // The file actions apply in the child only: standard input and output both come from
    // /dev/null, and standard error is inherited.
    if (::posix_spawn_file_actions_init(&actions) != 0) return TToolResult::Failed;
    // The tools report progress on standard output; only their errors are of interest.
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // ENOENT here means the file went away between the lookup and the spawn, so the result is
    // still NotFound.
    if (rc != 0) return rc == ENOENT ? TToolResult::NotFound : TToolResult::Failed;
    // A negative timeout becomes zero: the child gets one waitpid check and is killed if it has
    // not already exited.
    return WaitForChild(pid, timeoutMs < 0 ? 0 : timeoutMs);
  } catch (...) {
    // Allocation failures while building the path or argv end here.
    return TToolResult::Failed;
  }
}

void UpdateDesktopDatabases() noexcept {
  try {
    const std::string home = DataHome();
    // Each tool runs only when its folder exists, and neither result is looked at.
    if (home.empty()) return;
    // The MIME database must know the types before the desktop database maps them.
    if (::access((home + "/mime").c_str(), F_OK) == 0) RunDatabaseTool("update-mime-database", {home + "/mime"});
    if (::access((home + "/applications").c_str(), F_OK) == 0)
      RunDatabaseTool("update-desktop-database", {home + "/applications"});
  } catch (...) {
  }
}

}  // namespace Install
