// Unit Msgfmt: message formatters and their registry.
//
// A message formatter turns a CAN frame into a line of text for the message views. Each
// formatter class has a name "internal|display": the internal name identifies it in the
// registry and in stored state, the display name is what the user picks from. Packages register
// their formatter classes when they initialise and unregister them when they finalise, so the
// registry never holds a factory of an unloaded package.
//
// Threading: user-interface thread only, the registry included (it takes no locks).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/formatters/cvmajor_export.h"
#include "host/kernel/core/message.h"
#include "host/tree/Cv_tree.h"

class CVMAJOR_EXPORT TStdMessageFormatter {
public:
  TStdMessageFormatter() = default;
  virtual ~TStdMessageFormatter();
  TStdMessageFormatter(const TStdMessageFormatter&) = delete;
  TStdMessageFormatter& operator=(const TStdMessageFormatter&) = delete;

  // "internal|display", e.g. "picDemoLinFormatter|Simple LIN bus interpreter".
  virtual std::string GetFormatterName() const = 0;
  // The part of GetFormatterName before the first bar (all of it when there is no bar).
  std::string GetInternalName() const;
  // The part after the first bar (all of it when there is no bar).
  std::string GetDisplayName() const;
  // A one-line description for the user; empty by default.
  virtual std::string GetHint() const;
  // The current settings in words; empty by default.
  virtual std::string ExplainCurrentConfig() const;
  // The column header the formatter's texts go under; empty by default.
  virtual std::string GetHeaderString() const;
  // Lets the user edit the settings; `owner` is the calling window (opaque here, so that this
  // library stays free of any toolkit). Answers true when settings were changed and accepted.
  // The default has nothing to configure and answers false.
  virtual bool Configure(void* owner);
  // Replaces `text` with the frame's annotation; answers false when the formatter cannot
  // handle the frame.
  virtual bool FormatMsg(const TKFCanMessage& frame, std::string& text) = 0;

  // Stores the formatter's state in key `path` of `tree`: the base writes the internal name as
  // the string value "Formatter"; subclasses add their values and call the base.
  virtual void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) const;
  // Reads back what SaveState wrote; missing values keep the current settings. The base has
  // nothing to read.
  virtual void RestoreState(const Cv_tree::TRegistryTree& tree, const std::string& path);
};

// The internal and display names of "internal|display" (the whole text for both when there is
// no bar).
CVMAJOR_EXPORT std::string FormatterInternalName(const std::string& formatterName);
CVMAJOR_EXPORT std::string FormatterDisplayName(const std::string& formatterName);

using TFormatterFactory = std::function<std::unique_ptr<TStdMessageFormatter>()>;

// One registered formatter class.
struct TFormatterInfo {
  std::string InternalName;
  std::string DisplayName;
  friend bool operator==(const TFormatterInfo&, const TFormatterInfo&) = default;
};

// Registers a formatter class under `formatterName` ("internal|display"). Refused (false,
// registry unchanged) for an empty factory, an empty internal name, or an internal name that
// is already registered: the first registration stays.
CVMAJOR_EXPORT bool RegisterFormatter(const std::string& formatterName, TFormatterFactory factory);
// Registers class T under the name its instances report (one instance is made to ask it).
template <class T>
bool RegisterFormatter() {
  return RegisterFormatter(T().GetFormatterName(), [] { return std::make_unique<T>(); });
}
// Removes the class; answers whether it was registered.
CVMAJOR_EXPORT bool UnregisterFormatter(const std::string& internalName);
// The registered classes in registration order.
CVMAJOR_EXPORT std::vector<TFormatterInfo> RegisteredFormatters();
// A new formatter of the registered class, or null for an unknown name.
CVMAJOR_EXPORT std::unique_ptr<TStdMessageFormatter> CreateFormatter(const std::string& internalName);
// The formatter whose state SaveState stored in key `path`, with that state restored; null
// when the key names no registered class.
CVMAJOR_EXPORT std::unique_ptr<TStdMessageFormatter> CreateFormatterFromState(
    const Cv_tree::TRegistryTree& tree, const std::string& path);
