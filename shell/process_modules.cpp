/*
 * Lists the modules mapped into the process and describes each one for the package tree.
 * EnumerateProcessModules walks the loader's module list with dl_iterate_phdr, copying each
 * module's name and its DT_NEEDED entries. After the walk, it reopens each module without loading
 * it and reads that module's own package-information export into a TPackageRecord. DescribeModule
 * turns one module into a node tree: contained units, required libraries, then version,
 * description and flags, or a no-version line when no record was read. OwnExport keeps only those
 * dlsym results that the handle's own module defines.
 */
#include "shell/process_modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "shell/shell_texts.h"
#include "util/package_info.h"

namespace Shell {
namespace {

// A record claiming more units than this is damaged; it is read as having none.
constexpr uint32_t kMaxUnits = 4096;

struct TMappedModule {
  std::string Name;  // as the loader knows it; empty for the program
  std::vector<std::string> Requires;
};

// readlink does not terminate the buffer, so the string is built from the returned length; a
// failed read gives an empty name.
std::string ProgramFile() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The loader relocates the address entries of a writable dynamic section in place; a
// read-only one (the kernel's vDSO) keeps them relative to the module's base.
ElfW(Addr) DynamicAddress(ElfW(Addr) value, ElfW(Addr) base) { return value < base ? value + base : value; }

// The last PT_DYNAMIC segment gives the dynamic section. DT_STRTAB and DT_STRSZ locate the string
// table, and each DT_NEEDED value is an offset into it. A module without a dynamic section or
// string table yields no entries.
std::vector<std::string> NeededEntries(const dl_phdr_info* info) {
  std::vector<std::string> needed;
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  if (dynamic == nullptr) return needed;
  ElfW(Addr) strtab = 0;
  ElfW(Xword) strsz = 0;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    if (d->d_tag == DT_STRTAB) strtab = DynamicAddress(d->d_un.d_ptr, info->dlpi_addr);
    if (d->d_tag == DT_STRSZ) strsz = d->d_un.d_val;
  }
  if (strtab == 0) return needed;
  const char* strings = reinterpret_cast<const char*>(strtab);
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    // Offsets at or past the table size are skipped, and strnlen stops at the table's end: with
    // strsz 100, offset 98 yields at most 2 characters.
    if (d->d_tag != DT_NEEDED || d->d_un.d_val >= strsz) continue;
    const size_t offset = d->d_un.d_val;
    needed.emplace_back(strings + offset, strnlen(strings + offset, strsz - offset));
  }
  return needed;
}

// Returning 0 keeps the walk going over every module.
int CollectModule(dl_phdr_info* info, size_t, void* data) {
  auto& modules = *static_cast<std::vector<TMappedModule>*>(data);
  TMappedModule module;
  module.Name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  module.Requires = NeededEntries(info);
  modules.push_back(std::move(module));
  return 0;
}

// Copies the module's own package record. A handle's dlsym also searches the module's
// dependencies, so a symbol found in another module does not count.
std::optional<TPackageRecord> ReadRecord(const TMappedModule& module, bool program) {
  // RTLD_NOLOAD only returns a handle for a module that is already loaded, and doing so raises its
  // reference count, which the dlclose below takes back; a null name asks for the main program.
  void* handle = dlopen(program ? nullptr : module.Name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) {
    // Reading dlerror clears the pending error, so a later dlerror call does not report this one.
    dlerror();
    return std::nullopt;
  }
  std::optional<TPackageRecord> result;
  const auto query = reinterpret_cast<TCvPackageInfoFunction>(OwnExport(handle, kCvPackageInfoSymbol));
  const TCvPackageInfo* info = query != nullptr ? query() : nullptr;
  // A record whose declared Size is smaller than the structure is ignored, so no field past its
  // end is read.
  if (info != nullptr && info->Size >= sizeof(TCvPackageInfo)) {
    TPackageRecord record;
    std::memcpy(record.FileVersion, info->FileVersion, sizeof record.FileVersion);
    record.Flags = info->Flags;
    if (info->Description != nullptr) record.Description = info->Description;
    // A UnitCount above kMaxUnits, or a null unit array, leaves the record with no units; a null
    // unit name becomes an empty string.
    if (info->Units != nullptr && info->UnitCount <= kMaxUnits)
      for (uint32_t i = 0; i < info->UnitCount; ++i)
        record.Units.push_back({info->Units[i].Name != nullptr ? info->Units[i].Name : "", info->Units[i].Flags});
    result = std::move(record);
  }
  dlerror();
  dlclose(handle);
  return result;
}

}  // namespace

// dlinfo gives the link map of the handle's module, and dladdr1 gives the link map of the module
// that defines the symbol. The symbol is returned only when the two are the same. Each failure
// clears the loader's error and returns null.
void* OwnExport(void* handle, const char* name) noexcept {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    dlerror();
    return nullptr;
  }
  link_map* self = nullptr;
  Dl_info where{};
  link_map* owner = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &self) != 0 || self == nullptr ||
      dladdr1(symbol, &where, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != self) {
    dlerror();
    return nullptr;
  }
  return symbol;
}

std::vector<TProcessModule> EnumerateProcessModules() {
  std::vector<TMappedModule> mapped;
  // The records are read after the walk: the walk holds the loader's lock.
  dl_iterate_phdr(CollectModule, &mapped);
  std::vector<TProcessModule> modules;
  for (size_t i = 0; i < mapped.size(); ++i) {
    // Only a nameless first entry counts as the program, and its name comes from /proc/self/exe;
    // later nameless entries are skipped.
    const bool program = i == 0 && mapped[i].Name.empty();
    if (!program && mapped[i].Name.empty()) continue;
    TProcessModule module;
    module.FileName = program ? ProgramFile() : mapped[i].Name;
    module.Requires = mapped[i].Requires;
    module.Record = ReadRecord(mapped[i], program);
    modules.push_back(std::move(module));
  }
  return modules;
}

// A unit flagged as both main and weak gives its name + " (" + kUnitMain + kUnitWeak + ")"; a unit
// with none of the three flags gives just its name.
std::string UnitText(const TPackageUnitInfo& unit) {
  std::string flags;
  if ((unit.Flags & kCvMainUnit) != 0) flags += kUnitMain;
  if ((unit.Flags & kCvPackageUnit) != 0) flags += kUnitPackage;
  if ((unit.Flags & kCvWeakUnit) != 0) flags += kUnitWeak;
  return flags.empty() ? unit.Name : unit.Name + " (" + flags + ")";
}

TPackNode DescribeModule(const TProcessModule& module) {
  // The root's text is the file name cut to at most kMaxModuleNameLength characters.
  TPackNode root{module.FileName.substr(0, kMaxModuleNameLength), {}};
  if (module.Record && !module.Record->Units.empty()) {
    TPackNode contains{kPackContains, {}};
    for (const TPackageUnitInfo& unit : module.Record->Units) contains.Children.push_back({UnitText(unit), {}});
    root.Children.push_back(std::move(contains));
  }
  if (!module.Requires.empty()) {
    TPackNode needed{kPackRequires, {}};
    for (const std::string& name : module.Requires) needed.Children.push_back({name, {}});
    root.Children.push_back(std::move(needed));
  }
  // Without a record the node ends here with the no-version line; it also has no units, since
  // units come only from the record.
  if (!module.Record) {
    root.Children.push_back({kPackNoVersion, {}});
    return root;
  }
  const TPackageRecord& record = *module.Record;
  root.Children.push_back({kPackFileVersion + std::to_string(record.FileVersion[0]) + "." +
                               std::to_string(record.FileVersion[1]) + "." + std::to_string(record.FileVersion[2]) +
                               "." + std::to_string(record.FileVersion[3]),
                           {}});
  if (!record.Description.empty()) root.Children.push_back({kPackDescription + record.Description, {}});
  if ((record.Flags & kCvDesignOnly) != 0) root.Children.push_back({kPackDesignOnly, {}});
  if ((record.Flags & kCvRunOnly) != 0) root.Children.push_back({kPackRunOnly, {}});
  return root;
}

}  // namespace Shell
