#include "shell/module_manager.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "shell/process_modules.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"
#include "util/form_helpers.h"

EPackageError::~EPackageError() = default;

namespace Shell {
namespace {

// The exports a plug-in package offers the loader.
using TRegisterParent = HRESULT (*)(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin);
using TPackageEntry = void (*)();
constexpr const char* kRegisterParentExport = "RegisterParent";
constexpr const char* kInitializeExport = "Initialize";
constexpr const char* kFinalizeExport = "Finalize";

std::string LowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return s;
}

std::string FilePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExcludeKey() {
  return Utils::JoinRegistryPath(Utils::GlobalState->GetAppRegistryPath(), kExcludeSection);
}

// The class name of an error of the hierarchy, as the question names it ("EConvertError").
std::string ErrorClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

// Reading a function export through a void* is how dlsym hands out functions on POSIX. Only
// the package's own exports count: those of a library it needs belong to another package.
template <class TFunction>
TFunction FunctionExport(void* handle, const char* name) {
  return reinterpret_cast<TFunction>(OwnExport(handle, name));
}

// The system error code of a failed dlopen. The loader reports only a text (errno is not
// kept), so the code is worked out from the file: the errno of opening it, ENOEXEC when it is
// no ELF object, ELIBACC when a library it needs cannot be found, else ELIBBAD.
int LoadFailureCode(const std::string& fileName, const std::string& reason) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : ENOENT;
  char magic[4] = {};
  const ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  if (n != static_cast<ssize_t>(sizeof magic) || std::memcmp(magic, "\x7f" "ELF", sizeof magic) != 0) return ENOEXEC;
  return reason.find("cannot open shared object file") != std::string::npos ? ELIBACC : ELIBBAD;
}

}  // namespace

// What one package registers while it loads.
struct TModuleMgr::TLoadScope {
  size_t FirstPlugin = 0;  // FPlugins.size() before the load
  std::vector<std::string> Classes;
};


bool IsPluginCandidate(const std::string& lowerName) {
  if (lowerName.compare(0, 4, "cv32") == 0) return false;
  return lowerName.size() >= 4 && lowerName.compare(lowerName.size() - 4, 4, ".bpl") == 0;
}

std::vector<std::string> FindPluginFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (fnmatch("cv*.bpl", entry->d_name, FNM_CASEFOLD | FNM_PERIOD) == 0) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // Directory order is arbitrary here; load in a fixed order, by name without regard to case.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerCase(a), lb = LowerCase(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

bool IsModuleExcluded(const std::string& lowerName) {
  return Utils::GetAppRegistryInteger(kExcludeSection, lowerName, 0) != 0;
}

std::vector<TExclusionEntry> ExclusionEntries(const std::vector<TModuleInfo>& modules) {
  std::vector<TExclusionEntry> entries;
  for (const TModuleInfo& module : modules) entries.push_back({module.FileName, true});
  std::vector<std::string> names;
  Utils::GetRegistryValueNames(Utils::HKEY_LOCAL_MACHINE, ExcludeKey(), names);
  const std::string directory = Utils::ExpandPath(kPluginDirectory);
  for (const std::string& name : names) {
    // Only values that do exclude are listed: Save writes 1 for every unchecked entry, which
    // would turn a value of 0 (or of another type) into an exclusion the user never made.
    if (name.empty() || !IsModuleExcluded(name)) continue;
    entries.push_back({directory + "/" + FilePart(name), false});
  }
  return entries;
}

void SaveExclusions(const std::vector<TExclusionEntry>& entries) {
  Utils::EraseRegistryKey(Utils::HKEY_LOCAL_MACHINE, ExcludeKey());
  for (const TExclusionEntry& entry : entries)
    if (!entry.Checked) Utils::SetAppRegistryInteger(kExcludeSection, LowerCase(FilePart(entry.FileName)), 1);
}

std::string PluginStatePath(const GUID& pluginGuid) {
  return std::string(kPluginStateRoot) + "/Plugin/" + GUIDToString(pluginGuid);
}

std::string WrongVersionText(const GUID& pluginGuid, uint32_t version) {
  char version8[16];
  std::snprintf(version8, sizeof version8, "%08x", version);
  return PluginWrongVersionText(GUIDToString(pluginGuid), version8);
}

TModuleMgr::TModuleMgr(QWidget* owner) : QWidget(owner, Qt::Window) {
  Utils::Forms::Named(this, "ModuleMgr");
  setWindowTitle(Utils::Forms::Q(kModuleManagerCaption));
  FModuleList = Utils::Forms::Named(new QListWidget(this), "ModuleList");
  FSaveBtn = Utils::Forms::NewButton(this, kModuleManagerSave, "SaveBtn");
  connect(FSaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FModuleList);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FSaveBtn);
  layout->addLayout(buttons);
  resize(420, 300);
}

TModuleMgr::~TModuleMgr() {
  // Only the plug-ins' references go: the packages stay loaded until the process ends, since
  // the kernel's class registry still holds their window classes and calls their factories.
  for (TPluginInfo& info : FPlugins)
    if (info.Plugin != nullptr) info.Plugin->Release();
  FPlugins.clear();
  TCVPluginModule::ForgetMainProgram(this);
}

HRESULT TModuleMgr::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ICVMainProgram) {
    *object = static_cast<ICVMainProgram*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

uint32_t TModuleMgr::AddRef() { return ++FRefCount; }

uint32_t TModuleMgr::Release() { return FRefCount > 1 ? --FRefCount : 1; }

bool TModuleMgr::RegisterPlugin(const GUID& pluginGuid, ICVPlugin* plugin) {
  if (plugin == nullptr) return false;
  const uint32_t version = plugin->GetInterfaceVersion();
  if (version != kCVPluginInterfaceVersion) {
    Utils::MessageDlg(WrongVersionText(pluginGuid, version), Utils::mtError, {Utils::mbOK},
                      kWrongVersionHelpContext);
    return false;
  }
  plugin->AddRef();
  FPlugins.push_back({pluginGuid, plugin});
  return true;
}

int32_t TModuleMgr::GetMainProgramVersion() { return 1; }

bool TModuleMgr::RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                                     const TPluginWindowClass* windowClass) {
  TPluginWindow::PluginRegisterClass(packageName, pluginGuid, windowClass);
  if (FLoading != nullptr && windowClass != nullptr) FLoading->Classes.push_back(windowClass->ClassName());
  Htmlhelpapi::HelpRegisterALink(TPluginWindow::GetPluginClassPath(windowClass));
  return true;
}

int32_t TModuleMgr::Reserved6() { return 0; }

int32_t TModuleMgr::Reserved7() { return 0; }

bool TModuleMgr::ExecuteVerb(int32_t verb) {
  if (FVerbHandler) FVerbHandler(verb);
  return true;
}

void TModuleMgr::SavePluginStates(Cv_tree::TRegistryTree& tree) {
  for (const TPluginInfo& info : FPlugins) info.Plugin->SaveState(tree, PluginStatePath(info.Guid));
}

void TModuleMgr::RestorePluginStates(Cv_tree::TRegistryTree& tree) {
  for (const TPluginInfo& info : FPlugins) info.Plugin->RestoreState(tree, PluginStatePath(info.Guid));
}

void TModuleMgr::SavePluginAppStates() {
  for (const TPluginInfo& info : FPlugins) info.Plugin->SaveAppState();
}

// ---- Loading -------------------------------------------------------------------------------

TLoadDecision TModuleMgr::LoadModules(const std::function<void(const std::string&)>& splashText) {
  const std::string directory = Utils::ExpandPath(kPluginDirectory);
  for (const std::string& name : FindPluginFiles(directory)) {
    const std::string lowerName = LowerCase(name);
    if (!IsPluginCandidate(lowerName)) continue;
    if (splashText) splashText(lowerName);
    if (IsModuleExcluded(lowerName)) continue;
    // The rules look at the lower-cased name, but the file is opened by its own name: file
    // names are case-sensitive here.
    if (LoadPackage(directory + "/" + name) == TLoadDecision::Quit) return TLoadDecision::Quit;
  }
  if (splashText) splashText(kInitializingText);
  return TLoadDecision::Continue;
}

TLoadDecision TModuleMgr::LoadPackage(const std::string& fileName) {
  std::string question;
  try {
    LoadPackageOrThrow(fileName);
    return TLoadDecision::Continue;
  } catch (const EPackageError& e) {
    question = ContinueQuestion(e.Message());
  } catch (const Exception& e) {
    question = OtherErrorQuestion(fileName, ErrorClassName(e));
  }
  const int answer =
      Utils::MessageDlg(question, Utils::mtConfirmation, {Utils::mbYes, Utils::mbNo}, kLoadErrorHelpContext);
  return answer == Utils::mrNo ? TLoadDecision::Quit : TLoadDecision::Continue;
}

void TModuleMgr::LoadPackageOrThrow(const std::string& fileName) {
  // dlerror's text is the system's reason.
  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    const std::string reason = error != nullptr ? error : "unknown error";
    throw EPackageError(LoadErrorText(fileName, LoadFailureCode(fileName, reason), reason));
  }
  // A library without the registration export is not a plug-in package: it is closed again.
  const auto registerParent = FunctionExport<TRegisterParent>(handle, kRegisterParentExport);
  if (registerParent == nullptr) {
    dlclose(handle);
    return;
  }
  TLoadScope scope;
  scope.FirstPlugin = FPlugins.size();
  FLoading = &scope;
  ICVPlugin* plugin = nullptr;
  bool initialized = false;
  try {
    // The package's units are initialised before it may register anything.
    if (const auto initialize = FunctionExport<TPackageEntry>(handle, kInitializeExport)) {
      initialized = true;
      initialize();
    }
    if (registerParent(fileName.c_str(), static_cast<ICVMainProgram*>(this), &plugin) != S_OK)
      throw EPackageError(InitErrorText(fileName));
    FLoading = nullptr;
    // Registered: the package stays loaded, and its plug-in takes its default settings.
    FModules.push_back({handle, fileName});
    if (plugin != nullptr) {
      plugin->RestoreDefaults();
      std::exchange(plugin, nullptr)->Release();
    }
  } catch (...) {
    FLoading = nullptr;
    if (plugin != nullptr) plugin->Release();
    // Nothing of the package may outlive its code: its interface, the plug-in registered
    // during this load and its window classes (the class registry calls their factories) go
    // before the library is closed.
    const bool kept = !FModules.empty() && FModules.back().Handle == handle;
    if (!kept) {
      for (size_t i = scope.FirstPlugin; i < FPlugins.size(); ++i) FPlugins[i].Plugin->Release();
      FPlugins.resize(std::min(FPlugins.size(), scope.FirstPlugin));
      for (const std::string& className : scope.Classes) PluginUnregisterClass(className);
      if (initialized)
        if (const auto finalize = FunctionExport<TPackageEntry>(handle, kFinalizeExport)) finalize();
      dlclose(handle);
    }
    throw;
  }
}

// ---- The exclusion editor -------------------------------------------------------------------

void TModuleMgr::showEvent(QShowEvent* event) {
  FillModuleList();
  QWidget::showEvent(event);
}

void TModuleMgr::FillModuleList() {
  FModuleList->clear();
  for (const TExclusionEntry& entry : ExclusionEntries(FModules)) {
    auto* item = new QListWidgetItem(QString::fromStdString(entry.FileName), FModuleList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
  }
}

void TModuleMgr::SaveBtnClick() {
  std::vector<TExclusionEntry> entries;
  for (int i = 0; i < FModuleList->count(); ++i) {
    const QListWidgetItem* item = FModuleList->item(i);
    entries.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
  }
  SaveExclusions(entries);
}

}  // namespace Shell
