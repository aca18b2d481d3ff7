// Unit Cv_tree: the configuration tree.
//
// TRegistryTree is an in-memory tree of keys holding named, typed values (32-bit integers
// and byte strings), which can be written to and read back from a file. Projects, templates
// and window states are stored in such trees.
//
// Paths are "/"-separated names. A path that begins with "/" is absolute; any other path is
// relative to the current key (the key last opened with OpenKey; the root "/" at first).
// Empty names between slashes are skipped, so "/a//b/" names the same key as "/a/b".
//
// For key operations (CreateKey, OpenKey, DeleteKey, KeyExists, ...) every name of the path
// is a key. For value operations (Read*, Write*, ValueExists, DeleteValue, GetValueType) the
// text after the last "/" is the value's name and the text before it the key's path:
// "/Root/Config/Global/UseHex" is value "UseHex" of key "/Root/Config/Global", and
// "Left" is value "Left" of the current key. A value name may be empty ("Desktop/" is the
// unnamed value of key "Desktop").
//
// Keys and values have separate name spaces: key "a/b" and value "b" of key "a" may both
// exist. Names are compared exactly (case matters) and can hold any byte but "/". Subkeys
// and values enumerate in the order they were created; writing an existing value keeps its
// place, even when its type changes.
//
// The current key is remembered as a path: deleting it does not move it elsewhere, so
// relative reads then give their defaults and relative writes create it again.
//
// A TRegistryTree is not thread-safe; use one from one thread at a time. It owns all its
// keys and values. It is copyable (a deep copy) and movable.
//
// File format (SaveKey/LoadKey): UTF-8 JSON, pretty-printed with a 2-space indent and one
// value per line so that project files diff well:
//
//   {
//     "format": "Corvane configuration tree",
//     "version": 1,
//     "values": {
//       "Template": "",
//       "Raw": {"bytes": "/wA="}
//     },
//     "keys": {
//       "Global": {
//         "values": {
//           "UseHex": 1
//         }
//       },
//       "Empty": {}
//     }
//   }
//
// Every key is an object with an optional "values" object and an optional "keys" object (in
// that order; each left out when empty). An integer value is a JSON integer; a string value
// is a JSON string when its bytes are valid UTF-8, otherwise {"bytes": "<Base64>"} so that
// any bytes survive a round trip. Names must be valid UTF-8 to be saved; key names are never
// empty. The top-level object is the saved key itself plus "format" and "version".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/tree/cv32tree_export.h"
#include "host/tree/cv32treecore_export.h"
#include "util/Sysutils.h"
#include "util/window_fit.h"

class QWidget;

namespace Cv_tree {

// The "format" member of a tree file and the version this library writes and reads.
inline constexpr const char* kTreeFileFormat = "Corvane configuration tree";
inline constexpr int32_t kTreeFileVersion = 1;
// LoadKey rejects (ECVTree) files larger than this...
inline constexpr int64_t kMaxTreeFileSize = 64 * 1024 * 1024;
// ... and files whose keys nest deeper than this below the loaded key.
inline constexpr int kMaxTreeDepth = 64;

// Errors of the tree, from the least to the most specific. Catch ECVTreeVersion before
// ECVTree before ERegistryTree. A file that is not JSON at all raises EReadError
// (util/Sysutils.h), which is none of these.
//
// Any other tree error: the file is missing or unreadable, or a tree cannot be saved
// because a name is not valid UTF-8.
class CV32TREECORE_EXPORT ERegistryTree : public Exception {
public:
  using Exception::Exception;
  ~ERegistryTree() override;
};

// Damaged contents: JSON of the tree format with wrong member types or structure, a file
// over kMaxTreeFileSize, keys nested deeper than kMaxTreeDepth. The message says what is
// wrong and where.
class CV32TREECORE_EXPORT ECVTree : public ERegistryTree {
public:
  using ERegistryTree::ERegistryTree;
  ~ECVTree() override;
};

// A file of another format name or version; the message names the file's and ours.
class CV32TREECORE_EXPORT ECVTreeVersion : public ECVTree {
public:
  using ECVTree::ECVTree;
  ~ECVTreeVersion() override;
};

enum TValueType { vtNone, vtInteger, vtString };

// One entry of GetValueInfos.
struct TValueInfo {
  std::string Name;
  TValueType Type = vtNone;
};

class TRegistryKey;  // internal node

// A key's values as they stand, for reading many of them without walking the path each time.
// Valid while the tree holds the key unchanged.
class CV32TREECORE_EXPORT TKeyValues {
public:
  explicit TKeyValues(const TRegistryKey& key) : FKey(&key) {}
  // As TRegistryTree::ReadIntegerDef, for a value of this key.
  int32_t ReadIntegerDef(std::string_view name, int32_t def) const noexcept;

private:
  const TRegistryKey* FKey;
};

class CV32TREECORE_EXPORT TRegistryTree {
public:
  // An empty tree: only the root key "/", which is also the current key.
  TRegistryTree();
  ~TRegistryTree();
  TRegistryTree(const TRegistryTree& other);
  TRegistryTree& operator=(const TRegistryTree& other);
  TRegistryTree(TRegistryTree&& other) noexcept;
  TRegistryTree& operator=(TRegistryTree&& other) noexcept;

  // ---- Keys --------------------------------------------------------------------------------

  // Creates the key and its missing parents; an existing key is left as it is. Does not
  // change the current key.
  void CreateKey(const std::string& path);
  // Makes the key the current key and returns true when it exists or, with `create`, has
  // been created (with its parents). Returns false (current key unchanged) otherwise.
  bool OpenKey(const std::string& path, bool create);
  // Makes the root the current key.
  void CloseKey() noexcept;
  // Removes the key with everything below it; a missing key is no error. Deleting the root
  // ("/") empties the tree.
  void DeleteKey(const std::string& path);
  bool KeyExists(const std::string& path) const;
  // The absolute path of the current key: "/" for the root, else "/Root/Config" (no
  // trailing "/").
  std::string GetCurrentPath() const;
  // The names of the key's direct subkeys in creation order; empty when the key is missing.
  std::vector<std::string> GetKeyNames(const std::string& path) const;
  bool HasSubKeys(const std::string& path) const;
  // Copies everything below key `source` into key `dest` (created when missing), merging as
  // LoadKey does: values of the same name are overwritten, subkeys merged. Copying a key
  // into itself or below itself copies the source as it was before the copy. Returns false
  // (tree unchanged) when the source key is missing.
  bool CopyKey(const std::string& source, const std::string& dest);

  // ---- Values ------------------------------------------------------------------------------

  // The stored integer, else `def` (also when the value holds a string). Never throws.
  int32_t ReadIntegerDef(const std::string& path, int32_t def) const noexcept;
  // The stored string, else `def` (also when the value holds an integer). Throws only on
  // memory exhaustion.
  std::string ReadStringDef(const std::string& path, const std::string& def) const;
  // Store a value, creating missing keys; an existing value of that name is replaced
  // whatever its type.
  void WriteInteger(const std::string& path, int32_t value);
  void WriteString(const std::string& path, const std::string& value);
  bool ValueExists(const std::string& path) const;
  TValueType GetValueType(const std::string& path) const;
  // Removes the value; a missing value is no error. Returns whether one was removed.
  bool DeleteValue(const std::string& path);
  // The key's value names (and types) in creation order; empty when the key is missing.
  std::vector<std::string> GetValueNames(const std::string& keyPath) const;
  std::vector<TValueInfo> GetValueInfos(const std::string& keyPath) const;
  // Calls `visit` with the name and values of each direct subkey of the key, in creation
  // order; nothing when the key is missing. `visit` must not change the tree.
  void ForEachSubkey(const std::string& keyPath,
                     const std::function<void(const std::string& name, const TKeyValues& values)>& visit) const;

  // ---- Files -------------------------------------------------------------------------------

  // Writes everything below the key (its values and subkeys, not its own name) to `file` in
  // the format above, through Utils::ReplaceFileDurably: the file is either the complete new
  // tree or left exactly as it was. A missing key writes an empty tree. Throws EInOutError
  // (message: "Cannot save \"<file>\": <step> failed: <reason>.") when the file cannot be
  // written, ERegistryTree (file untouched) when a name is not valid UTF-8 or keys nest
  // deeper than kMaxTreeDepth below the key (LoadKey would refuse such a file).
  void SaveKey(const std::string& path, const std::string& file) const;
  // The text SaveKey writes for the key, for callers that write the file themselves. Throws
  // ERegistryTree (the message is the reason alone) where SaveKey would.
  std::string FormatKey(const std::string& path) const;
  // Reads a file written by SaveKey so that its contents lie below the key (created when
  // missing): values of the same name are overwritten, subkeys merged, everything else kept.
  // "/Root/Config" saved and loaded into "/Root" gives "/Root/Global/UseHex" for
  // "/Root/Config/Global/UseHex". The whole file is read and checked first, so a throw
  // leaves the tree unchanged. Returns true; every failure throws:
  //   EReadError      the text is not JSON (or not UTF-8)
  //   ECVTreeVersion  JSON with another "format" or "version"
  //   ECVTree         the tree format with wrong member types or structure, a file over
  //                   kMaxTreeFileSize, keys nested deeper than kMaxTreeDepth
  //   ERegistryTree   anything else (missing, unreadable or not a regular file)
  // The current key is not changed.
  bool LoadKey(const std::string& path, const std::string& file);

private:
  std::unique_ptr<TRegistryKey> FRoot;
  std::vector<std::string> FCurrent;  // names from the root to the current key
};

// ---- Window layouts (user-interface thread; in libcv32tree, which needs Qt) --------------
//
// A layout is stored in key `path` (or `path` + "/" + `name` when `name` is not empty) as
// the integer values Left, Top, Width, Height (the frame position, QWidget::pos(), and the
// size inside the frame, QWidget::size(); a maximised or minimised window stores its normal
// placement), State (0 normal, 1 minimised, 2 maximised; full screen counts as maximised) and
// Visible (0 or 1), in that order. A null form is ignored.

CV32TREE_EXPORT void SaveFormToRegistryTree(TRegistryTree& tree, const std::string& path, QWidget* form,
                                            const std::string& name);
// Applies the stored layout (each value defaults to the form's current one; the size only
// when both dimensions are positive). A window that does not lie wholly on the screen's work
// area is moved onto it, and shrunk only where it is larger than the area
// (Utils::FitWindowToWorkArea); the stored values stay as they were. Then hides the form and
// applies the state. Returns
// the stored visibility (default: whether the form was visible); showing the form is left
// to the caller. Never throws.
// `placed`, when given, holds the places of the windows restored earlier in the same restore
// (a project opening its windows one after another): a window that was moved onto one of
// them is cascaded off it (Utils::PlaceWindowAmong), and its place is added to the list.
// `moved`, when given, tells whether the form now stands elsewhere than stored or at another
// size (Utils::RestoreFormLayout).
CV32TREE_EXPORT bool RestoreFormFromRegistryTree(TRegistryTree& tree, const std::string& path, QWidget* form,
                                                 const std::string& name,
                                                 std::vector<Utils::TWindowRect>* placed = nullptr,
                                                 bool* moved = nullptr);

}  // namespace Cv_tree
