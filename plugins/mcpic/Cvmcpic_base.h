// Unit Cvmcpic_base: what every window of the evaluation-board plug-in stands on.
//
//  * TmcpicModule, the one plug-in object (mcpicModule) holding the board settings that all
//    windows share, and the exported LIN gateway globals;
//  * TMCPicBaseWindow, the base of every window of the package: one out-port for board
//    commands, one in-port for the board link's replies;
//  * TMCPicDataMsg with TMCPicMessageType, the board command message, and the 128-byte register
//    image it carries, with the mapping between image indexes and driver addresses;
//  * the port kinds by which the kernel's default wiring connects the package's windows.
//
// Everything here runs on the user-interface thread; nothing is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "plugins/mcpic/cvmcpicbase_export.h"

namespace Cvmcpic_base {

// ---- Identity and settings ------------------------------------------------------------------

// The plug-in's identity, given at registration and with every window class.
inline constexpr GUID kMCPicPluginGuid = *ParseGUID("{96E2AC87-F99E-4D92-958F-64343734E004}");
// Application-registry section of the plug-in's settings and its value names.
inline constexpr const char* kMCPicRegistryKey = "Plugin\\{96E2AC87-F99E-4D92-958F-64343734E004}";
inline constexpr const char* kClockFreqValue = "ClockFreq";
inline constexpr const char* kPortAddressValue = "PortAddress";

// Defaults of RestoreDefaults (and of RestoreState for missing values).
inline constexpr uint32_t kDefaultClockFrequency = 25000000;
inline constexpr uint32_t kDefaultSerialBaudRateExp = 10;
inline constexpr uint32_t kDefaultPort = 0;

// ---- Port kinds -----------------------------------------------------------------------------
//
// The default wiring connects ports and queues of equal kind:
//
//   every window's out-port 0 (FOutPort)         --mcpic.command--> board link in-port 0
//   board link out-port 0 (register images, replies, received frames)
//                                                --mcpic.reply----> every other window's in-port 0
//   board link out-port 1 ("Setup Modules" frames), evaluation MCU out-ports
//                                                --can.transmit---> CAN controller in-port 1
//   CAN controller out-port 1 (all frames seen)  --can.frames-----> evaluation MCU in-ports
//
// The CAN controller forwards frames to transmit from its in-port 1 to the board link through
// its out-port 0 (mcpic.command).
inline constexpr const char* kMCPicCommandKind = "mcpic.command";
inline constexpr const char* kMCPicReplyKind = "mcpic.reply";
inline constexpr const char* kCanTransmitKind = "can.transmit";
inline constexpr const char* kCanFramesKind = "can.frames";

// ---- Module ---------------------------------------------------------------------------------

// The plug-in object. Its ICVPlugin slots are those of TCVPluginModule (SaveState, RestoreState,
// GetInterfaceVersion, GetPluginData, GetPluginGUID, GetStatus, SaveAppState, RestoreDefaults);
// this class overrides RestoreState, RestoreDefaults and SaveAppState. Reference counted like
// its base: create it with new, drop it with Release().
class CVMCPICBASE_EXPORT TmcpicModule : public TCVPluginModule {
public:
  // CanInitExit and every other setting start at zero; the main program calls RestoreDefaults
  // or RestoreState after registration.
  TmcpicModule() noexcept;

  // Ignores both arguments: reads "ClockFreq" (default 25000000) and "PortAddress" (default 0)
  // from the application registry section kMCPicRegistryKey. Other settings stay. True.
  bool RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // SerialBaudRateExp 10, ClockFrequency 25000000, Port 0, AvoidInitialization false;
  // CanInitExit keeps its value. True.
  bool RestoreDefaults() override;
  // Writes ClockFrequency as "ClockFreq" and Port as "PortAddress" to the application registry.
  // The other settings are not stored application-wide. True.
  bool SaveAppState() override;

  uint32_t GetClockFrequency() const noexcept { return FClockFrequency; }
  void SetClockFrequency(uint32_t value) noexcept { FClockFrequency = value; }
  uint32_t GetSerialBaudRateExp() const noexcept { return FSerialBaudRateExp; }
  void SetSerialBaudRateExp(uint32_t value) noexcept { FSerialBaudRateExp = value; }
  uint32_t GetPort() const noexcept { return FPort; }
  void SetPort(uint32_t value) noexcept { FPort = value; }
  bool GetAvoidInitialization() const noexcept { return FAvoidInitialization; }
  void SetAvoidInitialization(bool value) noexcept { FAvoidInitialization = value; }
  bool GetCanInitExit() const noexcept { return FCanInitExit; }
  void SetCanInitExit(bool value) noexcept { FCanInitExit = value; }

protected:
  ~TmcpicModule() override;

private:
  uint32_t FClockFrequency = 0;      // board oscillator frequency in Hz
  uint32_t FSerialBaudRateExp = 0;   // serial baud-rate code of the driver
  uint32_t FPort = 0;                // serial port number, 0 = COM1
  bool FAvoidInitialization = false; // neither reset nor initialise the board on start
  bool FCanInitExit = false;         // first connection: CAN init + bus off (true) or CAN exit
};

// Creates mcpicModule and sets linGatewayActive to false the first time it is called; later
// calls only count. Answers true when this call created the module.
CVMCPICBASE_EXPORT bool InitializeUnit();
// Undoes one InitializeUnit; the last one releases mcpicModule and sets it to null. Extra calls
// do nothing. Answers true when this call released the module.
CVMCPICBASE_EXPORT bool FinalizeUnit() noexcept;

// ---- Board commands and the register image --------------------------------------------------

// Board commands (one byte).
enum TMCPicMessageType : uint8_t {
  mcpReadAllRegisters,   // 0
  mcpWriteAllRegisters,  // 1
  mcpReadBuffer,         // 2
  mcpWriteBuffer,        // 3
  mcpInitMode,           // 4
  mcpWriteBitRate,       // 5
  mcpResetBoard,         // 6
  mcpWriteFilters,       // 7
  mcpReadCanMessages,    // 8
  mcpBusOn,              // 9
  mcpClearOverrun,       // 10
  mcpReadErrorRegister,  // 11
  mcpInitComPort,        // 12
};
inline constexpr uint8_t kMCPicLastMessageType = mcpInitComPort;

// The register image: 128 bytes indexed by image index.
inline constexpr int kRegisterImageSize = 128;
// One register buffer block (Buffer, ExtractBuffer).
inline constexpr int kRegisterBufferSize = 16;
using TRegisterImage = std::array<uint8_t, kRegisterImageSize>;

// Image indexes 0..118 are driver addresses 0..118; indexes 119..127 are driver addresses
// 163..171.
inline constexpr int kLastDirectIndex = 118;
inline constexpr int kHighAddressOffset = 44;

// The driver address of image index `index`, or none for an index outside 0..127.
CVMCPICBASE_EXPORT std::optional<int32_t> ImageIndexToAddress(int32_t index) noexcept;
// The image index of driver address `address`, or none for an address the image does not hold
// (below 0, 119..162, above 171).
CVMCPICBASE_EXPORT std::optional<int32_t> AddressToImageIndex(int32_t address) noexcept;

// Copies the 16 image bytes from `offset` onward to `dest`. Refuses an offset whose block does
// not lie wholly inside the image (below 0 or above 112): answers false and leaves `dest`
// unchanged. Never reads outside `image`.
CVMCPICBASE_EXPORT bool ExtractBuffer(int32_t offset, std::span<const uint8_t, kRegisterImageSize> image,
                                      std::span<uint8_t, kRegisterBufferSize> dest) noexcept;

// The 128-bit register mask of mcpWriteAllRegisters: bit i refers to Data[i] and lies in
// Bits[i / 8] at bit i % 8.
struct __attribute__((packed)) TMCPicRegisterMask {
  uint8_t Bits[kRegisterImageSize / 8];

  bool Contains(int32_t index) const noexcept {
    return index >= 0 && index < kRegisterImageSize && ((Bits[index / 8] >> (index % 8)) & 1) != 0;
  }
  // Indexes outside 0..127 are ignored.
  void Include(int32_t index) noexcept {
    if (index >= 0 && index < kRegisterImageSize) Bits[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
  }
  void Exclude(int32_t index) noexcept {
    if (index >= 0 && index < kRegisterImageSize) Bits[index / 8] &= static_cast<uint8_t>(~(1u << (index % 8)));
  }
};
static_assert(sizeof(TMCPicRegisterMask) == 16);

// The fields of a board command: MsgType, then three layouts sharing one storage. Offsets are
// from the start of these fields:
//
//   register layout   Data[0..127] at 1..128, Mask (128 bits) at 129..144
//   buffer layout     Buffer = Data[0..15] at 1..16, Address at 20 (over Data[19..22])
//   serial layout     BaudRateExp at 4, Port at 8 (over Data[3..10])
//
// The integers are little-endian and may be read and written directly; do not bind references
// or pointers to them (the structure is packed).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnested-anon-types"
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#endif
struct __attribute__((packed, aligned(4))) TMCPicDataFields {
  TMCPicMessageType MsgType;
  union __attribute__((packed)) {
    uint8_t Data[kRegisterImageSize];
    uint8_t Buffer[kRegisterBufferSize];
    __extension__ struct __attribute__((packed)) {
      uint8_t FBufferGap[19];
      int32_t Address;
    };
    __extension__ struct __attribute__((packed)) {
      uint8_t FSerialGap[3];
      int32_t BaudRateExp;
      int32_t Port;
    };
    __extension__ struct __attribute__((packed)) {
      uint8_t FMaskGap[kRegisterImageSize];
      TMCPicRegisterMask Mask;
    };
  };
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The board command message. A new message is all zero; the sender fills in what its command
// needs (table of the board link), posts it and releases its reference.
class CVMCPICBASE_EXPORT TMCPicDataMsg : public TKFMessage, public TMCPicDataFields {
public:
  TMCPicDataMsg() noexcept;
  // Creates an all-zero message of type `type` with one reference owned by the caller.
  static TMCPicDataMsg* Create(TMCPicMessageType type = mcpReadAllRegisters);

  // Data as a register image.
  std::span<uint8_t, kRegisterImageSize> Image() noexcept { return std::span<uint8_t, kRegisterImageSize>(Data); }
  std::span<const uint8_t, kRegisterImageSize> Image() const noexcept {
    return std::span<const uint8_t, kRegisterImageSize>(Data);
  }

protected:
  ~TMCPicDataMsg() override;
};

// Drops one reference to `Msg` (when not null) as the scope is left, however it is left.
struct TReleaseOnExit {
  const TKFMessage* Msg;
  ~TReleaseOnExit() {
    if (Msg != nullptr) Msg->Release();
  }
};

// ---- Base window ----------------------------------------------------------------------------

// The base of every window of the package. FOutPort (kind kMCPicCommandKind) carries board
// commands to the board link; FInPort (kind kMCPicReplyKind, owner this window, flags 0) receives
// the board link's replies and hands each to MsgHandler. Windows whose ports differ set their
// kinds in their constructors or add ports of their own.
class CVMCPICBASE_EXPORT TMCPicBaseWindow : public TPluginWindow {
  Q_OBJECT
public:
  explicit TMCPicBaseWindow(QWidget* owner);
  ~TMCPicBaseWindow() override;

  // One in-port: index 0 is FInPort; any other index goes to MMgrNoSuchPort and answers null.
  int GetInportCount() override;
  TMessageQueue* GetInports(int index) override;
  // One out-port: index 0 is FOutPort; any other index goes to MMgrNoSuchPort and answers null.
  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;

  // Handler of FInPort. The base version only releases the message; overrides must release
  // every message exactly once, whatever they do with it.
  void MsgHandler(const TKFMessage* msg) override;

  // The shared board settings of mcpicModule. Without a module (after the package's
  // finalisation) the getters answer zero/false and the setters do nothing.
  uint32_t GetClockFrequency() const noexcept;
  void SetClockFrequency(uint32_t value) noexcept;
  uint32_t GetSerialBaudRateExp() const noexcept;
  void SetSerialBaudRateExp(uint32_t value) noexcept;
  uint32_t GetPort() const noexcept;
  void SetPort(uint32_t value) noexcept;
  bool GetAvoidInitialization() const noexcept;
  void SetAvoidInitialization(bool value) noexcept;
  bool GetCanInitExit() const noexcept;
  void SetCanInitExit(bool value) noexcept;

protected:
  // Posts `msg` on FOutPort and releases the caller's reference.
  void PostAndRelease(const TKFMessage* msg);

  TMessagePort FOutPort;
  TMessageQueue FInPort;
};

}  // namespace Cvmcpic_base

// ---- Data exports ---------------------------------------------------------------------------

// The module object: created by the package's initialisation, released by its finalisation.
extern "C" CVMCPICBASE_EXPORT Cvmcpic_base::TmcpicModule* mcpicModule;
// LIN gateway set-up received by the second evaluation MCU window: whether the gateway relays
// LIN frames, and the CAN identifier of LIN identifier 0. False and 0 at load.
extern "C" CVMCPICBASE_EXPORT bool linGatewayActive;
extern "C" CVMCPICBASE_EXPORT int32_t linGatewayBase;
