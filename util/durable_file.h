// Durable replacement of a file the user keeps (part of unit Utils; include "util/Utils.h").
//
// The new contents go to a temporary file in the target's directory, which is flushed to
// the disk and then renamed over the target; the directory is flushed last. Any failure
// removes the temporary file and leaves the old file exactly as it was. Short writes and
// failed flushes count as failures, so a full disk is never reported as success.
//
// A save killed at any moment leaves the target either complete and old or complete and new,
// never missing once it existed (the backup, when asked for, is made as a second name of the
// old file, so the target keeps its name until the rename replaces it in one step). What a
// killed save leaves behind ("<file>.cvtmp-XXXXXX") is removed by the next save of that file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "util/cv32utilcore_export.h"

namespace Utils {

// The steps of a replacement, in the order they are done. Prepare looks at the target (a
// directory is refused) before anything is written.
enum class TReplaceStep {
  Prepare,
  CreateTemporary,
  SetMode,
  Write,
  Flush,
  NameTemporary,
  Backup,
  Rename,
  SyncDirectory
};

struct CV32UTILCORE_EXPORT TFileReplaceResult {
  bool Ok = true;
  TReplaceStep FailedStep = TReplaceStep::Prepare;  // the step that failed (when not Ok)
  std::string Step;       // that step in words: "create the temporary file", "write", "rename", ...
  int Error = 0;          // errno of the failure
  std::string Reason;     // the system's text for Error
  std::string Temporary;  // the name the new contents had when the step failed ("" while unnamed)

  // "Cannot save \"<path>\": <step> failed: <reason>." (empty when Ok)
  std::string Message(const std::string& path) const;
};

struct TFileReplaceOptions {
  // When not empty, the old file (if any) is kept under this name: an older file of that
  // name is replaced. The backup is made only after the new contents are safely on disk.
  // When the final rename fails, the backup made for it is removed again.
  std::string BackupName;
  // Test seam: asked before each step; a non-zero answer is taken as that step's errno and the
  // step fails without being done.
  std::function<int(TReplaceStep step)> InjectFault = {};
};

// Replaces `path` with `contents`. A new file gets mode 0666 less the umask; an existing
// file keeps its mode. Never throws.
CV32UTILCORE_EXPORT TFileReplaceResult ReplaceFileDurably(const std::string& path, std::string_view contents,
                                                          const TFileReplaceOptions& options = {}) noexcept;

}  // namespace Utils
