// The template directory as the template selection dialog sees it, without any widgets:
// which tabs it has, which files of a tab are templates and what their descriptions say, and
// which item starts selected.
//
// A template is a project file (".cvt") whose tree, loaded into "/Root", has the key
// "/Root/CorvaneTemplate" with a non-empty string "Icon"; "ShortName" and "LongName" are its
// caption and description.
//
// Directory order is the order of names compared byte by byte, so that the tabs and items
// come out the same on every file system. None of these functions throws on a damaged or
// missing file or directory: such entries are simply not listed.
#pragma once

#include <string>
#include <vector>

#include "shell/shell_texts.h"

namespace Shell {

// Names and defaults of the template description.
inline constexpr const char* kTemplateDescriptionKey = "/Root/CorvaneTemplate";
inline constexpr const char* kStandardTemplateTab = "Standard";

// One template of the list.
struct TIconInfo {
  std::string ShortName;  // list caption; kTemplateNoName when the file has none
  std::string LongName;   // description; kTemplateNoDescription when the file has none
  std::string Icon;       // icon resource name, never empty
  std::string FileName;   // full file name
};

// Reads the description of the template file `file` into `info` (FileName = `file`). False,
// with `info` unchanged, when the file does not load as a tree (not a tree file, another
// version, damaged, unreadable, not a regular file), has no description key, or its "Icon" is
// missing or empty.
bool ReadTemplateInfo(const std::string& file, TIconInfo& info);

// The templates of one directory: every regular file whose name ends in ".cvt" (the
// extension compared without regard to case, as on the system the files come from) and that
// ReadTemplateInfo accepts, in directory order. Subdirectories are not searched. A missing
// directory gives an empty list.
std::vector<TIconInfo> ReadTemplateDirectory(const std::string& dir);

// The tab names of the template directory `root`: kStandardTemplateTab, then the name of
// every subdirectory not beginning with ".", in directory order.
std::vector<std::string> TemplateTabs(const std::string& root);

// The directory a tab lists: `root` for tab 0, `root` + "/" + the tab's name for the others.
// Empty for an index outside `tabs`.
std::string TemplateTabDirectory(const std::string& root, const std::vector<std::string>& tabs, int tab);

// The item selected when tab `shownTab` is filled: the stored item index when the shown tab
// is the stored tab, else 0; -1 (nothing) when that index is not one of the `count` items.
int InitialTemplateSelection(int shownTab, int storedTab, int storedItem, int count) noexcept;

}  // namespace Shell
