/*
 * Keeps a process-wide registry of formatter factories keyed by internal name, and gives the base
 * TStdMessageFormatter its default behaviour. A formatter name is split at its first '|' into an
 * internal name and a display name. SaveState writes only the internal name under path +
 * "/Formatter". CreateFormatterFromState reads that name back, creates the formatter through the
 * registry, and then lets it restore its own state.
 */
#include "host/formatters/Msgfmt.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kFormatterValue = "/Formatter";

struct TRegisteredFormatter {
  TFormatterInfo Info;
  TFormatterFactory Factory;
};

std::vector<TRegisteredFormatter>& Registry() {
  // A function-local static is built on first use, so registration works even when it is called
  // from other static initializers.
  static std::vector<TRegisteredFormatter> registry;
  return registry;
}

std::vector<TRegisteredFormatter>::iterator Find(const std::string& internalName) {
  auto& registry = Registry();
  return std::find_if(registry.begin(), registry.end(), [&](const TRegisteredFormatter& entry) {
    return entry.Info.InternalName == internalName;
  });
}

}  // namespace

TStdMessageFormatter::~TStdMessageFormatter() = default;

std::string TStdMessageFormatter::GetInternalName() const { return FormatterInternalName(GetFormatterName()); }
std::string TStdMessageFormatter::GetDisplayName() const { return FormatterDisplayName(GetFormatterName()); }
std::string TStdMessageFormatter::GetHint() const { return {}; }
std::string TStdMessageFormatter::ExplainCurrentConfig() const { return {}; }
std::string TStdMessageFormatter::GetHeaderString() const { return {}; }
bool TStdMessageFormatter::Configure(void*) { return false; }

void TStdMessageFormatter::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) const {
  tree.WriteString(path + kFormatterValue, GetInternalName());
}

void TStdMessageFormatter::RestoreState(const Cv_tree::TRegistryTree&, const std::string&) {}

std::string FormatterInternalName(const std::string& formatterName) {
  // "hex|Hexadecimal" gives "hex"; without a '|', find returns npos and substr keeps the whole
  // name.
  return formatterName.substr(0, formatterName.find('|'));
}

std::string FormatterDisplayName(const std::string& formatterName) {
  const auto bar = formatterName.find('|');
  // "hex|Hexadecimal" gives "Hexadecimal"; without a bar, the display name is the whole name.
  return bar == std::string::npos ? formatterName : formatterName.substr(bar + 1);
}

bool RegisterFormatter(const std::string& formatterName, TFormatterFactory factory) {
  std::string internalName = FormatterInternalName(formatterName);
  // Refuses an empty factory, an empty internal name such as "|Shown", or a name already
  // registered, so the first registration of a name wins.
  if (!factory || internalName.empty() || Find(internalName) != Registry().end()) return false;
  Registry().push_back({{std::move(internalName), FormatterDisplayName(formatterName)}, std::move(factory)});
  return true;
}

bool UnregisterFormatter(const std::string& internalName) {
  const auto it = Find(internalName);
  if (it == Registry().end()) return false;
  Registry().erase(it);
  return true;
}

std::vector<TFormatterInfo> RegisteredFormatters() {
  std::vector<TFormatterInfo> result;
  result.reserve(Registry().size());
  for (const TRegisteredFormatter& entry : Registry()) result.push_back(entry.Info);
  return result;
}

std::unique_ptr<TStdMessageFormatter> CreateFormatter(const std::string& internalName) {
  const auto it = Find(internalName);
  // An unknown internal name gives nullptr.
  if (it == Registry().end()) return nullptr;
  // A copy: the factory may unregister classes while it runs.
  const TFormatterFactory factory = it->Factory;
  return factory();
}

std::unique_ptr<TStdMessageFormatter> CreateFormatterFromState(const Cv_tree::TRegistryTree& tree,
                                                               const std::string& path) {
  // A missing value reads as empty and gives nullptr without searching the registry.
  const std::string name = tree.ReadStringDef(path + kFormatterValue, "");
  if (name.empty()) return nullptr;
  auto formatter = CreateFormatter(name);
  // Only a formatter that was created restores its state; it reads it from the same path that
  // SaveState wrote.
  if (formatter) formatter->RestoreState(tree, path);
  return formatter;
}
