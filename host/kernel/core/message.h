// Kernel messages: reference-counted objects that plug-in windows exchange through ports.
//
// Ownership: a message is born holding one reference, owned by its creator. Posting on a port
// gives each connected queue its own reference; the creator then releases its reference. A
// queue hands its reference to the handler, which must release it exactly once (or post the
// message on first and then release it). The message frees itself when the last reference
// goes.
//
// Threading: all of it runs on the user-interface thread. Reference counts and the live-message
// counter are plain integers on purpose — posting is on the hot path and nothing else touches
// messages; never share a message with another thread.
#pragma once

#include "host/kernel/core/cvkernelcore_export.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

// Base of every message. Plug-ins derive their own message classes from it (or from
// TKFCanMessage); such classes must be exported from their library when another library
// tests for them, and should declare their destructor protected as this class does.
class CVKERNELCORE_EXPORT TKFMessage {
public:
  // Creates a message of class T with one reference owned by the caller:
  // `auto* msg = TKFMessage::Create<TKFCanMessage>();`. Throws std::bad_alloc when out of memory.
  template <class T = TKFMessage, class... Args>
    requires std::derived_from<T, TKFMessage>
  static T* Create(Args&&... args) {
    return new T(std::forward<Args>(args)...);
  }

  // The constructor is public so that derived classes and Create can run it; objects live on the
  // heap only, because the destructor is protected (no stack or member messages).
  TKFMessage() noexcept;

  // Adds one reference; answers the new count. Const because handlers receive const messages
  // and may keep or post them on.
  int32_t AddRef() const noexcept;
  // Drops one reference and frees the message when none is left; answers the new count (0
  // means the message is gone). Releasing more often than referenced is a programming error.
  int32_t Release() const noexcept;
  // The current number of references.
  int32_t RefCount() const noexcept { return FRefCount; }

  // Class tests: true when this message is a T or derives from T.
  template <class T>
  bool InheritsFrom() const noexcept {
    if constexpr (std::is_base_of_v<T, TKFMessage>)
      return true;
    else
      return dynamic_cast<const T*>(this) != nullptr;
  }
  // This message as a T, or null when it is not one.
  template <class T>
  const T* As() const noexcept {
    return dynamic_cast<const T*>(this);
  }
  template <class T>
  T* As() noexcept {
    return dynamic_cast<T*>(this);
  }
  // The name of the message's most derived class without namespace qualifiers, e.g.
  // "TKFCanMessage". Derived classes need not override it.
  virtual std::string ClassName() const;

  // Number of messages alive in the process (created and not yet freed). Tests check that it
  // returns to its starting value.
  static int64_t LiveCount() noexcept;

protected:
  virtual ~TKFMessage();
  // Copying makes a new message with a reference count of one; the count is not copied.
  TKFMessage(const TKFMessage&) noexcept;
  TKFMessage& operator=(const TKFMessage&) noexcept { return *this; }

private:
  mutable int32_t FRefCount = 1;
};

// Kernel CAN frame flag values (TKFCanMessage::Flags). Several may be set at once.
inline constexpr uint32_t kfRemote = 0x001;       // remote transmission request (no data bytes)
inline constexpr uint32_t kfExtendedAlt = 0x002;  // senders' alternative extended-identifier bit;
                                                  // the board link sends it like kfExtended
inline constexpr uint32_t kfExtended = 0x004;     // 29-bit (extended) identifier
inline constexpr uint32_t kfErrorFrame = 0x020;   // an error frame, not a data frame
inline constexpr uint32_t kfTransmitted = 0x040;  // a frame this node transmitted (echo)
inline constexpr uint32_t kfHwOverrun = 0x200;    // the controller lost frames before this one
inline constexpr uint32_t kfSwOverrun = 0x400;    // software buffers lost frames before this one

// A plain CAN frame record: identifier, length, flags and the eight data bytes.
struct TCANMessage {
  int32_t Id = 0;
  int32_t Dlc = 0;
  uint32_t Flags = 0;
  std::array<uint8_t, 8> Data{};

  friend bool operator==(const TCANMessage&, const TCANMessage&) = default;
};

// A CAN frame as a kernel message. The fields keep this order; a new message is all zero.
class CVKERNELCORE_EXPORT TKFCanMessage : public TKFMessage {
public:
  TKFCanMessage() noexcept = default;
  // A message holding `frame`'s identifier, length, flags and data; the other fields are zero.
  explicit TKFCanMessage(const TCANMessage& frame) noexcept;

  // Creates an all-zero frame with one reference owned by the caller.
  static TKFCanMessage* Create() { return TKFMessage::Create<TKFCanMessage>(); }
  // Creates a frame from `frame` with one reference owned by the caller.
  static TKFCanMessage* Create(const TCANMessage& frame) { return TKFMessage::Create<TKFCanMessage>(frame); }

  int32_t Id = 0;          // CAN identifier: 11 bits, or 29 bits with kfExtended
  int32_t Dlc = 0;         // data length code, 0..8 (number of valid bytes in Data)
  uint32_t Reserved = 0;   // senders set 0; receivers ignore it
  uint32_t TimeStamp = 0;  // milliseconds since the receiving channel's zero time
  uint8_t Channel = 0;     // CAN channel the frame was seen on; receivers of board frames set 1
  uint32_t Sequence = 0;   // number of the frame in its receiver's count
  std::array<uint8_t, 8> Data{};  // data bytes; the first Dlc are valid, senders zero the rest
  uint32_t Flags = 0;      // kf… flag values

  // The frame as a plain record (identifier, length, flags, data).
  TCANMessage ToRecord() const noexcept;

protected:
  ~TKFCanMessage() override;
};
