#include "plugins/mcpic/board_link_engine.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "plugins/mcpic/board_link.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "plugins/mcpic/register_image_file.h"

namespace mcpic_mainwin {

using namespace Cvmcpic_base;

namespace {

// The registers of a message buffer, CON to D7, at the start of its 16-byte block.
constexpr int32_t kBufferRegisterCount = 14;

// The commands a window sends on a timer to follow the board.
bool IsPollCommand(TMCPicMessageType type) { return type == mcpReadCanMessages || type == mcpReadErrorRegister; }

}  // namespace

TBoardLinkEngine::TBoardLinkEngine(const TPicDriverCalls& driver, TMessagePort& replies, TMessagePort& setupFrames,
                                   IBoardSettings& settings, IBoardLinkView& view)
    : FDriver(driver), FReplies(replies), FSetupFrames(setupFrames), FSettings(settings), FView(view) {}

TBoardLinkEngine::~TBoardLinkEngine() {
  while (!FDeferred.empty()) {
    FDeferred.front()->Release();
    FDeferred.pop_front();
  }
}

// ---- Holding the board ----------------------------------------------------------------------

void TBoardLinkEngine::BeginBoardWork() {
  if (FBusy++ == 0) FView.ShowBusy(true);
}

void TBoardLinkEngine::EndBoardWork() {
  if (FBusy == 0 || --FBusy > 0) return;
  FView.ShowBusy(false);
  RunWaitingCommands();
}

// ---- Steps ----------------------------------------------------------------------------------

bool TBoardLinkEngine::StepUsedUp() const {
  return FStepEnd.Pending() && Utils::Clock().Now() - FStepStart >= Utils::milliseconds(kStepBudgetMs);
}

void TBoardLinkEngine::HandleInStep(const TKFMessage* msg) {
  if (!FStepEnd.Pending()) {
    // The first command since the event loop last ran opens a step; the zero delay ends it as
    // soon as the loop gets to run its timers, that is after the events waiting meanwhile.
    FStepStart = Utils::Clock().Now();
    FStepEnd = Utils::Clock().RunAfter(Utils::milliseconds(0), [this] { RunWaitingCommands(); });
  }
  HandleMessage(msg);
}

void TBoardLinkEngine::RunWaitingCommands() {
  // In their order. One of them may be a reset again, and the step's time may run out; the
  // rest then wait for the reset or for the next step.
  while (FBusy == 0 && !FPoll && !FDeferred.empty() && !StepUsedUp()) {
    const TKFMessage* msg = FDeferred.front();
    FDeferred.pop_front();
    HandleInStep(msg);
  }
}

void TBoardLinkEngine::AfterResetWait(std::function<void()> next) {
  // The board needs the time after its reset; the user interface keeps running meanwhile. The
  // handles cancel their callbacks when the engine goes, so nothing runs once it is gone.
  std::erase_if(FResetWaits, [](const Utils::TClockTimer& wait) { return !wait.Pending(); });
  FResetWaits.push_back(Utils::Clock().RunAfter(Utils::milliseconds(kResetWaitMs), std::move(next)));
}

// ---- Commands -------------------------------------------------------------------------------

void TBoardLinkEngine::MsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  // Behind commands that wait, behind an open poll, or when this step has had its time, the
  // command waits too.
  if (FBusy > 0 || FPoll || !FDeferred.empty() || StepUsedUp()) {
    Defer(msg);
    return;
  }
  HandleInStep(msg);
}

void TBoardLinkEngine::Defer(const TKFMessage* msg) {
  // A poll answers with the board's state when it runs, so a second one of the same type
  // answers nothing the first does not: a window that polls on a timer while a file dialog
  // stays open for minutes would otherwise queue thousands.
  if (const auto* command = msg->As<TMCPicDataMsg>(); command != nullptr && IsPollCommand(command->MsgType)) {
    const TMCPicMessageType type = command->MsgType;
    const bool waiting = std::any_of(FDeferred.begin(), FDeferred.end(), [type](const TKFMessage* m) {
      const auto* other = m->As<TMCPicDataMsg>();
      return other != nullptr && other->MsgType == type;
    });
    if (waiting) {
      msg->Release();
      return;
    }
  }
  // The command waits, keeping its reference.
  FDeferred.push_back(msg);
}

void TBoardLinkEngine::HandleMessage(const TKFMessage* msg) {
  const TReleaseOnExit release{msg};
  if (const auto* command = msg->As<TMCPicDataMsg>()) {
    HandleCommand(*command);
  } else if (const auto* frame = msg->As<TKFCanMessage>()) {
    TransmitFrame(*frame);
  }
}

void TBoardLinkEngine::PostAndRelease(const TKFMessage* msg) {
  // The reference is dropped even when a queue cannot take the message.
  const TReleaseOnExit release{msg};
  FReplies.PostMessage(msg);
}

uint8_t TBoardLinkEngine::ReadByte(int32_t address) {
  uint8_t value = 0;
  AskBoard(FDriver.ReadRegister, address, &value, 1);
  return value;
}

void TBoardLinkEngine::WriteByte(int32_t address, uint8_t value) {
  AskBoard(FDriver.WriteRegister, address, &value, 1);
}

void TBoardLinkEngine::LoseBoard() {
  // Shown at once, without asking the board again: the check only looks at the device.
  FBoardLost = true;
  FConnected = false;
  FCanInitialized = false;
  FView.ShowConnection(ConnectStateText(ConnectStateOf(FDriver.CheckSerialPort(), kDriverNoAnswer)), TBoardLamp::Red);
  UpdateChipStatus(FChipStatus);
}

void TBoardLinkEngine::OpenPort(uint32_t port) {
  // The driver gives up a request left open when the port closes.
  EndPoll();
  FBoardLost = false;
  FDriver.SetSerialPort(static_cast<int32_t>(port), static_cast<int32_t>(FSettings.GetSerialBaudRateExp()));
}

void TBoardLinkEngine::HandleCommand(const TMCPicDataMsg& msg) {
  switch (msg.MsgType) {
    case mcpReadAllRegisters:
      BroadcastAllRegisters();
      break;
    case mcpWriteAllRegisters:
      for (int32_t i = 0; i < kRegisterImageSize; ++i) {
        if (!msg.Mask.Contains(i)) continue;
        WriteByte(*ImageIndexToAddress(i), msg.Data[i]);
        // The board confirms each write before the next one; the value is of no interest.
        ReadByte(kCanStatAddress);
      }
      BroadcastAllRegisters();
      break;
    case mcpReadBuffer: {
      TMCPicDataMsg* reply = TMCPicDataMsg::Create(mcpReadBuffer);
      reply->Address = msg.Address;
      uint8_t buffer[kRegisterBufferSize] = {};
      AskBoard(FDriver.ReadRegister, msg.Address, buffer, kRegisterBufferSize);
      std::memcpy(reply->Buffer, buffer, sizeof buffer);
      PostAndRelease(reply);
      break;
    }
    case mcpWriteBuffer: {
      uint8_t buffer[kBufferRegisterCount];
      std::memcpy(buffer, msg.Buffer, sizeof buffer);
      const int32_t address = msg.Address;
      // Only the buffer's own registers, CON to D7: the last two bytes of its 16-byte block
      // are the controller's status mirror, and in receive buffer 0's block CANSTAT and
      // CANCON themselves, so writing them back would change the operating mode. The control
      // register goes last: writing it with its request bit set starts the transmission, so
      // the identifier and data must already be in place.
      AskBoard(FDriver.WriteRegister, address + 1, buffer + 1, kBufferRegisterCount - 1);
      AskBoard(FDriver.WriteRegister, address, buffer, 1);
      break;
    }
    case mcpInitMode: {
      uint8_t cancon = ReadByte(kCanConAddress);
      if (msg.Data[0] != 0)
        cancon |= kCanConConfigRequest;
      else
        cancon &= static_cast<uint8_t>(~kCanConConfigRequest);
      WriteByte(kCanConAddress, cancon);
      UpdateChipStatus(cancon);
      BroadcastAllRegisters();
      break;
    }
    case mcpWriteBitRate:
      for (int32_t i = 0; i < 3; ++i) WriteByte(kBrgCon1Address + i, msg.Data[i]);
      break;
    case mcpResetBoard:
      ResetBoard();
      break;
    case mcpWriteFilters: {
      uint8_t filters[32];
      std::memcpy(filters, msg.Data, sizeof filters);
      AskBoard(FDriver.WriteRegister, 0, filters, 12);
      AskBoard(FDriver.WriteRegister, 12, filters + 12, 12);
      AskBoard(FDriver.WriteRegister, 24, filters + 24, 8);
      break;
    }
    case mcpReadCanMessages:
      PollReceiveBuffers();
      break;
    case mcpBusOn: {
      const bool on = msg.Data[0] != 0;
      uint8_t cancon = ReadByte(kCanConAddress);
      if (on)
        cancon &= static_cast<uint8_t>(~kCanConConfigRequest);
      else
        cancon |= kCanConConfigRequest;
      WriteByte(kCanConAddress, cancon);
      UpdateChipStatus(cancon);
      if (!on)
        AskBoard(FDriver.BusOff);
      else if (FSettings.GetAvoidInitialization())
        AskBoard(FDriver.BusOnNoInit);
      else
        AskBoard(FDriver.BusOn);
      BroadcastAllRegisters();
      break;
    }
    case mcpClearOverrun: {
      uint8_t comstat = ReadByte(kComStatAddress);
      if (msg.Data[0] != 0) comstat &= static_cast<uint8_t>(~kComStatRx0Overflow);
      if (msg.Data[1] != 0) comstat &= static_cast<uint8_t>(~kComStatRx1Overflow);
      WriteByte(kComStatAddress, comstat);
      BroadcastAllRegisters();
      break;
    }
    case mcpReadErrorRegister:
      if (FConnected) StartPoll(TPollKind::ReadErrors);
      break;
    case mcpInitComPort: {
      const int32_t port = msg.Port;
      const int32_t baudRateExp = msg.BaudRateExp;
      // A negative port number would be stored as a huge one and shown as "COM0"; keep the
      // port in use instead and only refresh the display.
      if (port < 0) {
        UpdateConnectStatus();
        break;
      }
      OpenPort(static_cast<uint32_t>(port));
      FSettings.SetPort(static_cast<uint32_t>(port));
      if (FDriver.CheckSerialPort() == 0 && AskBoard(FDriver.SetSerialBaudRate, static_cast<uint8_t>(baudRateExp)) == 0)
        FSettings.SetSerialBaudRateExp(static_cast<uint32_t>(baudRateExp));
      UpdateConnectStatus();
      break;
    }
    default:
      break;
  }
}

void TBoardLinkEngine::TransmitFrame(const TKFCanMessage& frame) {
  // A burst ("Setup Modules" sends 39 frames at once) outruns the board's three transmit
  // buffers: what does not fit waits for the next poll instead of being lost.
  if (FWaitingFrames.size() < kMaxWaitingFrames) FWaitingFrames.push_back(frame.ToRecord());
  StartPoll(TPollKind::SendFrames);
}

// ---- Polls ----------------------------------------------------------------------------------

void TBoardLinkEngine::StartPoll(TPollKind kind) {
  // The error poll has no frames to hand over.
  FPoll.emplace(TOpenPoll{kind, kind == TPollKind::ReadErrors ? 1 : 0});
  ContinuePoll();
}

void TBoardLinkEngine::ContinuePoll() {
  if (!FPoll) return;
  if (!RunPoll(*FPoll)) {
    FPollResume = Utils::Clock().RunAfter(Utils::milliseconds(kPollResumeMs), [this] {
      ContinuePoll();
      if (!FPoll) RunWaitingCommands();
    });
    return;
  }
  FPoll.reset();
}

void TBoardLinkEngine::EndPoll() {
  if (!FPoll) return;
  FPoll.reset();
  FPollResume = Utils::Clock().RunAfter(Utils::milliseconds(0), [this] { RunWaitingCommands(); });
}

bool TBoardLinkEngine::RunPoll(TOpenPoll& poll) {
  if (poll.Stage == 0) {
    // The same frame is offered again after a pending answer: the driver goes on waiting for
    // the answer to it instead of sending it twice. A frame to transmit goes to the driver
    // even while not connected; the receive poll hands waiting frames over only when it is.
    while ((FConnected || poll.Kind == TPollKind::SendFrames) && !FWaitingFrames.empty()) {
      const TCANMessage& frame = FWaitingFrames.front();
      uint8_t bytes[8];
      std::memcpy(bytes, frame.Data.data(), sizeof bytes);
      const int32_t result =
          AskBoardBriefly(FDriver.CanWrite, 0, frame.Id, DriverFlagsFromKernel(frame.Flags), frame.Dlc, bytes);
      if (result == kDriverPending) return false;
      // -2: every transmit buffer still waits to send; any other answer settles the frame.
      if (result == -2) break;
      FWaitingFrames.pop_front();
    }
    poll.Stage = 1;
  }
  switch (poll.Kind) {
    case TPollKind::SendFrames:
      return true;
    case TPollKind::ReadBuffers:
      for (; poll.Stage <= 2 && FConnected; ++poll.Stage) {
        int32_t id = 0;
        int32_t flags = 0;
        int32_t length = 0;
        uint8_t bytes[8] = {};
        const int32_t result = AskBoardBriefly(FDriver.CanReqRead, poll.Stage - 1, &id, &flags, &length, bytes);
        if (result == kDriverPending) return false;
        if (result == 0) {
          TKFCanMessage* frame = TKFCanMessage::Create();
          frame->Id = id;
          frame->Dlc = length;
          frame->Flags = KernelFlagsFromDriver(flags);
          frame->Channel = 1;
          std::memcpy(frame->Data.data(), bytes, sizeof bytes);
          PostAndRelease(frame);
        } else if (result == kDriverNoFrame) {
          // Buffer 1 is not asked when buffer 0 had nothing.
          break;
        } else if (++FReadErrorCount > kMaxReadErrors) {
          FDriver.CloseSerialPort();
          UpdateConnectStatus();
        }
      }
      return true;
    case TPollKind::ReadErrors:
      for (; poll.Stage <= 2; ++poll.Stage) {
        const int32_t address = poll.Stage == 1 ? kComStatAddress : kCanStatAddress;
        const int32_t result = AskBoardBriefly(FDriver.ReadRegister, address, &poll.Values[poll.Stage - 1], 1);
        if (result == kDriverPending) return false;
      }
      // Zeros from a board that stopped answering would read as a controller on the bus
      // without errors.
      if (!FBoardLost) {
        TMCPicDataMsg* reply = TMCPicDataMsg::Create(mcpReadErrorRegister);
        reply->Data[0] = poll.Values[0];
        reply->Data[1] = poll.Values[1];
        PostAndRelease(reply);
      }
      return true;
  }
  return true;
}

// ---- Broadcast, poll, connection ------------------------------------------------------------

void TBoardLinkEngine::BroadcastAllRegisters() {
  if (!FConnected) return;
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpReadAllRegisters);
  const TReleaseOnExit release{msg};
  for (const TRegisterRead& read : BroadcastReadPlan()) {
    uint8_t block[kRegisterBufferSize] = {};
    AskBoard(FDriver.ReadRegister, read.Address, block, read.Count);
    std::memcpy(msg->Data + read.ImageIndex, block, static_cast<size_t>(read.Count));
  }
  // An image of zeros from a board lost on the way would pass for its registers.
  if (FBoardLost) return;
  UpdateConnectStatus();
  FReplies.PostMessage(msg);
}

void TBoardLinkEngine::PollReceiveBuffers() {
  if (!FPoll) StartPoll(TPollKind::ReadBuffers);
}

void TBoardLinkEngine::UpdateConnectStatus() {
  FView.ShowPort(ComPortText(FSettings.GetPort()));
  uint8_t canstat = 0;
  int32_t readResult = 0;
  // The check is where a lost board is asked again.
  FBoardLost = false;
  const int32_t checkResult = FDriver.CheckSerialPort();
  if (checkResult == 0) readResult = AskBoard(FDriver.ReadRegister, kCanStatAddress, &canstat, 1);
  const TConnectState state = ConnectStateOf(checkResult, readResult);
  if (state != TConnectState::Connected) {
    FCanInitialized = false;
    FConnected = false;
    FView.ShowConnection(ConnectStateText(state), TBoardLamp::Red);
  } else {
    FConnected = true;
    ReadSerialText();
    FDriver.DllInit();
    FView.ShowConnection(kConnectedText, TBoardLamp::Green);
    if (!FCanInitialized) {
      if (FSettings.GetCanInitExit()) {
        AskBoard(FDriver.CanInit);
        AskBoard(FDriver.BusOff);
      } else {
        AskBoard(FDriver.CanExit);
      }
      // A board lost during the step needs it again when it comes back.
      FCanInitialized = !FBoardLost;
    }
  }
  UpdateChipStatus(canstat);
}

void TBoardLinkEngine::UpdateChipStatus(uint32_t value) {
  FView.ShowChipStatus(FConnected ? ChipStatusText(value) : std::string());
  FChipStatus = value;
}

// ---- Start, port, reset, serial text --------------------------------------------------------

void TBoardLinkEngine::Start() {
  BeginBoardWork();
  SetBoardAddress(FSettings.GetPort());
  if (FSettings.GetAvoidInitialization()) {
    FinishStart();
    return;
  }
  ReadSerialText();
  AskBoard(FDriver.ResetBoard);
  AfterResetWait([this] {
    ReadSerialText();
    AskBoard(FDriver.InitBoard);
    FinishStart();
  });
}

void TBoardLinkEngine::FinishStart() {
  FCanInitialized = false;
  FReadErrorCount = 0;
  UpdateConnectStatus();
  BroadcastAllRegisters();
  EndBoardWork();
}

void TBoardLinkEngine::SetBoardAddress(uint32_t port) {
  FSettings.SetPort(port);
  OpenPort(port);
  BroadcastAllRegisters();
}

void TBoardLinkEngine::ResetBoard() {
  BeginBoardWork();
  FCanInitialized = false;
  FReadErrorCount = 0;
  ReadSerialText();
  OpenPort(FSettings.GetPort());
  AskBoard(FDriver.ResetBoard);
  AfterResetWait([this] {
    ReadSerialText();
    AskBoard(FDriver.InitBoard);
    const bool wasConnected = FConnected;
    BroadcastAllRegisters();
    UpdateConnectStatus();
    // A board that was lost, or not there, before the reset: the windows learn its registers
    // once it is connected again.
    if (!wasConnected && FConnected) BroadcastAllRegisters();
    EndBoardWork();
  });
}

void TBoardLinkEngine::ReadSerialText() {
  char buffer[kSerGarBufferSize] = {};
  int32_t count = 0;
  FDriver.ReadSerGar(buffer, &count);
  if (count <= 0) return;
  // The driver terminates the text; never look past the buffer even if it did not.
  buffer[sizeof buffer - 1] = '\0';
  FView.AppendSerialText(CleanSerialText(std::string_view(buffer, strnlen(buffer, sizeof buffer))));
}

void TBoardLinkEngine::SerialTextTimerTick() {
  if (FBusy > 0) return;
  ReadSerialText();
}

void TBoardLinkEngine::ResetBoardButton() {
  if (FBusy > 0) return;
  ResetBoard();
}

// ---- Register image files and "Setup Modules" -----------------------------------------------

std::optional<std::string> TBoardLinkEngine::SaveRegisters(const std::string& fileName) {
  TRegisterFileImage image{};
  const int32_t result = AskBoard(FDriver.ReadRegister, 0, image.data(), static_cast<int32_t>(image.size()));
  // A file of zeros would pass for the board's registers; better no file at all.
  if (result != 0) return RegisterReadFailedText(result);
  try {
    SaveIntelHex(fileName, image);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::optional<std::string> TBoardLinkEngine::LoadRegisters(const std::string& fileName) {
  TRegisterFileImage image{};
  try {
    LoadIntelHex(fileName, image);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  // The block write below must leave the controller in configuration mode.
  image[kCanConAddress] |= kCanConConfigRequest;
  uint8_t cancon = 0;
  const int32_t result = AskBoard(FDriver.ReadRegister, kCanConAddress, &cancon, 1);
  // Without the controller's mode there is nothing to restore it to; write nothing.
  if (result != 0) return RegisterReadFailedText(result);
  WriteByte(kCanConAddress, static_cast<uint8_t>(cancon | kCanConConfigRequest));
  AskBoard(FDriver.WriteRegister, 0, image.data(), static_cast<int32_t>(image.size()));
  WriteByte(kCanConAddress, cancon);
  BroadcastAllRegisters();
  return std::nullopt;
}

void TBoardLinkEngine::SetupModules() {
  for (const TCANMessage& record : SetupModulesFrames()) {
    TKFCanMessage* frame = TKFCanMessage::Create(record);
    const TReleaseOnExit release{frame};
    FSetupFrames.PostMessage(frame);
  }
}

}  // namespace mcpic_mainwin
