// Exception hierarchy shared by every Corvane library and program.
//
// All exceptions derive from Exception, itself a std::exception; what() and Message()
// give the message text. Classes are exported so that a throw in one library is caught
// by type in another.
#pragma once

#include <exception>
#include <string>

#include "util/cv32utilcore_export.h"

class CV32UTILCORE_EXPORT Exception : public std::exception {
public:
  explicit Exception(std::string message = {});
  ~Exception() override;
  const char* what() const noexcept override;
  const std::string& Message() const noexcept { return FMessage; }

private:
  std::string FMessage;
};

// Text that is not a number of the expected kind.
class CV32UTILCORE_EXPORT EConvertError : public Exception {
public:
  using Exception::Exception;
  ~EConvertError() override;
};

class CV32UTILCORE_EXPORT EMathError : public Exception {
public:
  using Exception::Exception;
  ~EMathError() override;
};

class CV32UTILCORE_EXPORT EZeroDivide : public EMathError {
public:
  using EMathError::EMathError;
  ~EZeroDivide() override;
};

// A file could not be read or written; the message names the file and the system's reason.
class CV32UTILCORE_EXPORT EInOutError : public Exception {
public:
  using Exception::Exception;
  ~EInOutError() override;
};

// Stored data could not be read back (not in the expected format).
class CV32UTILCORE_EXPORT EReadError : public Exception {
public:
  using Exception::Exception;
  ~EReadError() override;
};
