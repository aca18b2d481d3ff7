// The modules mapped into this process and what the package information window shows about
// each: the module's file, the units and flags of its exported package record (when it has
// one), the packages it requires (its DT_NEEDED entries) and its file version.
//
// Toolkit-free: it reads the dynamic loader's list and the modules' own data, and never loads
// anything new. Any thread, but the list is a snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Shell {

inline constexpr size_t kMaxModuleNameLength = 200;

struct TPackageUnitInfo {
  std::string Name;
  uint32_t Flags = 0;
};

// A copy of a module's exported package record (TCvPackageInfo).
struct TPackageRecord {
  uint16_t FileVersion[4] = {0, 0, 0, 0};
  uint32_t Flags = 0;
  std::string Description;
  std::vector<TPackageUnitInfo> Units;
};

struct TProcessModule {
  std::string FileName;               // full path; the program's own file for the executable
  std::vector<std::string> Requires;  // DT_NEEDED entries, in order
  std::optional<TPackageRecord> Record;
};

// Every module of the process with a file, in the loader's order (the program first).
std::vector<TProcessModule> EnumerateProcessModules();

// The export `name` of the module behind `handle` (a dlopen handle), or null when the module
// has none of its own: dlsym on a handle also searches the libraries the module needs, and
// their exports are not the module's. Never throws.
void* OwnExport(void* handle, const char* name) noexcept;

// One line of the package information tree and the lines below it.
struct TPackNode {
  std::string Text;
  std::vector<TPackNode> Children;
};

// The tree of one module: its file name (at most 200 characters), then "Contains" with one
// child per unit ("Name (Main Unit Package Unit )" when flags are set), "Requires" with one
// child per required package, "File Version: a.b.c.d" or "No version information", and with a
// record "Description: …", "Design Only", "Run Only" as they apply. "Contains" and "Requires"
// appear only when they have children.
TPackNode DescribeModule(const TProcessModule& module);
// "Name" or "Name (Main Unit Package Unit Weak Unit )" for the flags 1, 2, 4 that are set.
std::string UnitText(const TPackageUnitInfo& unit);

}  // namespace Shell
