// The texts the Linux CAN interface package shows, in one place. Toolkit-free, header only.
// "%1" stands for the interface's name.
#pragma once

namespace socketcan_texts {

inline constexpr const char* kCaption = "SocketCAN Channel";

// Interface and bit rate.
inline constexpr const char* kInterfaceCaption = "&Interface:";
inline constexpr const char* kNoInterface = "(no CAN interface)";
// %1 takes an interface name that is not among the system's current interfaces.
inline constexpr const char* kAbsentInterface = "%1 (not present)";
inline constexpr const char* kInterfaceHint = "The CAN network interfaces this system has (can…, vcan…, slcan…)";
inline constexpr const char* kRefreshCaption = "&Refresh";
inline constexpr const char* kRefreshHint = "Read the system's CAN interfaces again";
inline constexpr const char* kBitRateCaption = "&Bit rate:";
inline constexpr const char* kBitRateHint =
    "The bus's bit rate, for the bus load figure; the interface itself is set up with ip link";
// Here %1 stands for a bit rate in kbit/s, not an interface's name.
inline constexpr const char* kBitRateItem = "%1 kbit/s";

// Bus state and statistics, as the CAN controller window shows them.
inline constexpr const char* kBusOnLedCaption = "On Bus";
inline constexpr const char* kErrorWarningLedCaption = "Error Warning";
inline constexpr const char* kErrorPassiveLedCaption = "Error Passive";
inline constexpr const char* kBusOffLedCaption = "Off Bus";
// The "&" marks the next letter as the caption's access key, so this caption and the next use
// different letters.
inline constexpr const char* kOnBusCaption = "Go &On Bus";
inline constexpr const char* kOffBusCaption = "&Go Off Bus";
inline constexpr const char* kClearCaption = "C&lear";
inline constexpr const char* kClearHint = "Clear statistics";
inline constexpr const char* kRxMsgsCaption = "Received:";
inline constexpr const char* kTxMsgsCaption = "Sent:";
inline constexpr const char* kErrorMsgsCaption = "Errors:";
inline constexpr const char* kDroppedMsgsCaption = "Dropped:";
inline constexpr const char* kPerSecondCaption = "Messages/s:";
inline constexpr const char* kBusLoadCaption = "Bus Load:";
// Matches FrameBits, which counts nominal bits without stuff bits.
inline constexpr const char* kBusLoadHint = "Approximate bus load (frames without stuff bits, at the chosen bit rate)";
inline constexpr const char* kErrorsHint =
    "Error frames the controller reported, and reads or sends the interface refused";
inline constexpr const char* kDroppedHint =
    "Frames lost: received ones the kernel could not queue, and sends refused because the transmit queue was full";

// Status line.
inline constexpr const char* kOffBusText = "Off the bus.";
inline constexpr const char* kOnBusText = "On the bus on %1.";
// Has no placeholder; OpenErrorText returns it unchanged for EAFNOSUPPORT and EPROTONOSUPPORT.
inline constexpr const char* kNoFamilyText =
    "This system has no CAN sockets (the kernel refuses the CAN address family).";
inline constexpr const char* kNoSuchInterfaceText = "There is no CAN interface \"%1\".";
inline constexpr const char* kInterfaceDownText =
    "The interface \"%1\" is down; bring it up first (ip link set %1 up).";
inline constexpr const char* kNotPermittedText = "Not permitted to open a CAN socket on \"%1\".";
// %2 takes the system's text for the errno, placed before the closing period.
inline constexpr const char* kOpenFailedText = "Cannot open \"%1\": %2.";
// ReadErrorText uses this for ENODEV and ENXIO whether or not the reader has ended.
inline constexpr const char* kGoneText = "The interface \"%1\" went away; the channel is closed.";
// Used only for ENETDOWN while the reader goes on.
inline constexpr const char* kWentDownText = "The interface \"%1\" went down; frames resume when it is up again.";
inline constexpr const char* kReadFailedText = "Reading from \"%1\" failed: %2.";
// Used for a failure that ended the reader, including ENETDOWN.
inline constexpr const char* kReadEndedText = "Reading from \"%1\" failed: %2; the channel is closed.";
// SendErrorText uses this for ssQueueFull, which covers both ENOBUFS and EAGAIN.
inline constexpr const char* kQueueFullText = "The transmit queue of \"%1\" is full; frames to send are dropped.";
inline constexpr const char* kSendDownText = "Cannot send on \"%1\": the interface is down.";
inline constexpr const char* kSendFailedText = "Cannot send on \"%1\": %2.";
// Has no placeholder; it is returned for ssNotSendable, which also covers error frames.
inline constexpr const char* kNotSendableText =
    "A frame to send was refused: no CAN frame has that identifier or length.";

}  // namespace socketcan_texts
