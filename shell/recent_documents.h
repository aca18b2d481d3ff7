// The desktop's list of recently used documents: the freedesktop bookmark file
// "recently-used.xbel" in $XDG_DATA_HOME (default ~/.local/share), which file choosers and
// desktop shells read. Qt Core only (XML streams); no window system.
//
// Every bookmark, application and piece of metadata of other programs is kept: the file is
// copied token by token and only our document's entry changes. A file that is not
// well-formed XML, or whose root is not <xbel>, is left exactly as it is and the document is
// not added: rewriting it would throw away whatever entries it still holds. The new file
// replaces the old one durably (Utils::ReplaceFileDurably).
//
// User-interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace Shell {

inline constexpr const char* kRecentDocumentsFile = "recently-used.xbel";
// The application name recorded with our entries.
inline constexpr const char* kRecentApplicationName = "cv32";

// "$XDG_DATA_HOME/recently-used.xbel", or "$HOME/.local/share/recently-used.xbel".
std::string RecentDocumentsPath();

struct TRecentResult {
  bool Ok = true;
  std::string Error;  // why the file was not updated
};

// Adds `file` (an absolute path) to the list at `xbelPath`, or updates its entry: the
// bookmark's "modified" and "visited" times become `nowUtc` (ISO 8601, "…Z"), its mime type
// `mimeType`, and our application's entry gets "modified" = `nowUtc` and its count raised by
// one (a new entry: "added" = `nowUtc`, count 1). A missing file is created.
TRecentResult AddToRecentDocuments(const std::string& xbelPath, const std::string& file, const std::string& mimeType,
                                   const std::string& nowUtc);

// The same in RecentDocumentsPath() with the current time.
TRecentResult AddToRecentDocuments(const std::string& file, const std::string& mimeType);

}  // namespace Shell
