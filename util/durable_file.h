// Durable replacement of a file the user keeps (part of unit Utils; include "util/Utils.h").
//
// The new contents go to a temporary file in the target's directory, which is flushed to
// the disk and then renamed over the target; the directory is flushed last. Any failure
// removes the temporary file and leaves the old file exactly as it was. Short writes and
// failed flushes count as failures, so a full disk is never reported as success.
#pragma once

#include <string>
#include <string_view>

#include "util/cv32utilcore_export.h"

namespace Utils {

struct CV32UTILCORE_EXPORT TFileReplaceResult {
  bool Ok = true;
  std::string Step;    // what failed: "create the temporary file", "write", "flush", "rename", ...
  int Error = 0;       // errno of the failure
  std::string Reason;  // the system's text for Error

  // "Cannot save \"<path>\": <step> failed: <reason>." (empty when Ok)
  std::string Message(const std::string& path) const;
};

struct TFileReplaceOptions {
  // When not empty, the old file (if any) is kept under this name: an older file of that
  // name is replaced. The backup is made only after the new contents are safely on disk.
  std::string BackupName;
};

// Replaces `path` with `contents`. A new file gets mode 0666 less the umask; an existing
// file keeps its mode. Never throws.
CV32UTILCORE_EXPORT TFileReplaceResult ReplaceFileDurably(const std::string& path, std::string_view contents,
                                                          const TFileReplaceOptions& options = {}) noexcept;

}  // namespace Utils
