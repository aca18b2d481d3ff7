#include "util/Sysutils.h"

#include <utility>

Exception::Exception(std::string message) : FMessage(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return FMessage.c_str(); }

// Out-of-line destructors anchor each class's vtable and type information in this
// library, so a throw in one module is caught by type in another.
EConvertError::~EConvertError() = default;
EMathError::~EMathError() = default;
EZeroDivide::~EZeroDivide() = default;
EInOutError::~EInOutError() = default;
EReadError::~EReadError() = default;
