/*
 * Implements message reference counting, the process-wide live-message counter, class names for
 * class tests and conversion between plain CAN records and CAN messages. Every constructor, the
 * copy included, raises the counter and the destructor lowers it, so it counts objects, not
 * references.
 */
#include "host/kernel/core/message.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {
// Plain integer: messages live on the user-interface thread only (see message.h).
int64_t gLiveMessages = 0;
}  // namespace

TKFMessage::TKFMessage() noexcept { ++gLiveMessages; }

TKFMessage::TKFMessage(const TKFMessage&) noexcept { ++gLiveMessages; }

TKFMessage::~TKFMessage() { --gLiveMessages; }

int32_t TKFMessage::AddRef() const noexcept { return ++FRefCount; }

int32_t TKFMessage::Release() const noexcept {
  const int32_t count = --FRefCount;
  // The virtual destructor frees the most derived class; the result is read from the local,
  // because the object must not be touched once deleted.
  if (count == 0) delete this;
  return count;
}

std::string TKFMessage::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
  // Class tests compare plain class names; namespaces are an artefact of the C++ build.
  const std::size_t colon = name.rfind("::");
  // Keeps only the text after the last "::", so "ns::TKFCanMessage" becomes "TKFCanMessage".
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

int64_t TKFMessage::LiveCount() noexcept { return gLiveMessages; }

TKFCanMessage::TKFCanMessage(const TCANMessage& frame) noexcept
    : Id(frame.Id), Dlc(frame.Dlc), Data(frame.Data), Flags(frame.Flags) {}

TKFCanMessage::~TKFCanMessage() = default;

TCANMessage TKFCanMessage::ToRecord() const noexcept {
  TCANMessage frame;
  frame.Id = Id;
  frame.Dlc = Dlc;
  frame.Flags = Flags;
  frame.Data = Data;
  return frame;
}
