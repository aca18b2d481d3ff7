// Reading a file the user chose (part of unit Utils).
//
// A name the user picks may be a FIFO, a device or a directory. Opening a FIFO for reading
// blocks until a writer comes, and reading a device may never end, so the file is opened
// with O_NONBLOCK, checked with fstat and refused unless it is a regular file; only then is
// O_NONBLOCK cleared and the file read. A file larger than the caller's limit is refused
// before it is read, and reading stops past the limit should the file grow meanwhile.
#pragma once

#include <cstddef>
#include <string>

#include "util/cv32utilcore_export.h"

namespace Utils {

struct CV32UTILCORE_EXPORT TFileReadResult {
  enum TFault { frNone, frOpen, frNotRegular, frTooLarge, frRead };
  TFault Fault = frNone;
  int Error = 0;       // errno of an open or read failure
  std::string Reason;  // the system's text for Error
  std::string Text;    // the whole file when Fault is frNone

  bool Ok() const noexcept { return Fault == frNone; }
  // "Cannot open \"<path>\": <reason>", "\"<path>\" is not a regular file",
  // "\"<path>\" is larger than <n> bytes", "Cannot read \"<path>\": <reason>" (empty when Ok).
  std::string Message(const std::string& path, std::size_t maxSize) const;
};

// Reads all of `path` when it is a regular file of at most `maxSize` bytes. Never blocks on
// the open and never throws (short of running out of memory).
CV32UTILCORE_EXPORT TFileReadResult ReadRegularFile(const std::string& path, std::size_t maxSize);

}  // namespace Utils
