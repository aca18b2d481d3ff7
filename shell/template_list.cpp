#include "shell/template_list.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "host/tree/Cv_tree.h"

namespace Shell {

namespace fs = std::filesystem;

namespace {

bool HasTemplateExtension(const std::string& name) {
  static constexpr char kExtension[] = ".cvt";
  constexpr size_t length = sizeof kExtension - 1;
  if (name.size() <= length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = name[name.size() - length + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

// The entries of `dir` that pass `keep`, sorted by name; nothing when it cannot be read.
template <class TKeep>
std::vector<fs::path> SortedEntries(const std::string& dir, TKeep keep) {
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return paths;
  for (const fs::directory_entry& entry : it) {
    std::error_code statError;
    // Following links: a linked template or template folder counts as one.
    const fs::file_status status = fs::status(entry.path(), statError);
    if (statError) continue;
    if (keep(entry.path().filename().string(), status)) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return paths;
}

}  // namespace

bool ReadTemplateInfo(const std::string& file, TIconInfo& info) {
  Cv_tree::TRegistryTree tree;
  try {
    tree.LoadKey("/Root", file);
  } catch (const std::exception&) {
    // Any file that does not load as a tree is not a template, whatever the reason: the list
    // shows what it can.
    return false;
  }
  if (!tree.OpenKey(kTemplateDescriptionKey, false)) return false;
  const std::string key = kTemplateDescriptionKey;
  const std::string icon = tree.ReadStringDef(key + "/Icon", "");
  if (icon.empty()) return false;
  info.ShortName = tree.ReadStringDef(key + "/ShortName", kTemplateNoName);
  info.LongName = tree.ReadStringDef(key + "/LongName", kTemplateNoDescription);
  info.Icon = icon;
  info.FileName = file;
  return true;
}

std::vector<TIconInfo> ReadTemplateDirectory(const std::string& dir) {
  std::vector<TIconInfo> list;
  // Only regular files: a pipe named like a template would block the dialog on reading.
  const std::vector<fs::path> files = SortedEntries(dir, [](const std::string& name, const fs::file_status& status) {
    return fs::is_regular_file(status) && HasTemplateExtension(name);
  });
  for (const fs::path& file : files) {
    TIconInfo info;
    if (ReadTemplateInfo(file.string(), info)) list.push_back(std::move(info));
  }
  return list;
}

std::vector<std::string> TemplateTabs(const std::string& root) {
  std::vector<std::string> tabs{kStandardTemplateTab};
  const std::vector<fs::path> dirs = SortedEntries(root, [](const std::string& name, const fs::file_status& status) {
    return fs::is_directory(status) && !name.empty() && name[0] != '.';
  });
  for (const fs::path& dir : dirs) tabs.push_back(dir.filename().string());
  return tabs;
}

std::string TemplateTabDirectory(const std::string& root, const std::vector<std::string>& tabs, int tab) {
  if (tab < 0 || static_cast<size_t>(tab) >= tabs.size()) return {};
  if (tab == 0) return root;
  return root + "/" + tabs[static_cast<size_t>(tab)];
}

int InitialTemplateSelection(int shownTab, int storedTab, int storedItem, int count) noexcept {
  const int index = shownTab == storedTab ? storedItem : 0;
  return index >= 0 && index < count ? index : -1;
}

}  // namespace Shell
