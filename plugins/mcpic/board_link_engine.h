// The board link's engine: every decision of the "PIC18+CAN" window without the window. It
// carries out board commands as register sequences through the driver table, transmits frames,
// broadcasts the register image, polls the receive buffers, checks the connection, starts and
// resets the board, loads and saves register image files and sends the "Setup Modules" frames.
// Replies go out through kernel message ports; what the window shows goes to its view.
//
// Busy: from a reset until the board has had its time (kResetWaitMs on the clock seam) and was
// initialised, and while the window holds the board for a file operation (BeginBoardWork /
// EndBoardWork), commands that arrive wait, keeping their references, and are carried out in
// their order when the last hold ends. A poll (mcpReadCanMessages, mcpReadErrorRegister) of a
// type that is already waiting is released instead, so windows polling on a timer cannot make
// the list grow without bound. The reset button and the serial-text timer do nothing meanwhile.
// Destroying the engine releases the waiting commands and cancels a pending reset wait.
//
// Steps: driver calls block the user-interface thread, so the engine works in steps between
// the event loop's events. A step begins with the first command after the loop has run and
// ends when the clock seam runs its zero-delay callbacks; once a step has spent kStepBudgetMs,
// the commands that follow wait as above and run in the next steps, in their order. On a clock
// that stands still (tests) every command runs at once.
//
// Polls: what runs on every tick of a window's timer, and on every frame to send, asks the
// board under the driver's wait limit (kPollWaitMs): the receive poll, the error-register poll
// and the hand-over of frames to transmit. When a call's answer has not come by then, the poll
// stays open and goes on kPollResumeMs later with the same call, which waits on for the same
// answer; meanwhile the event loop runs, and commands that arrive wait behind the poll as they
// do behind a hold, in their order. So neither a slow line nor a board that stopped answering
// holds the user-interface thread for longer than the limit at a time. Other commands (a
// register broadcast, a bus-on) ask the board without a limit: they stand behind the polls
// and meet a lost board already known as lost, so they rarely meet a silent one.
//
// A lost board: once a driver call that waits for the board's answer runs into the driver's
// bound (kDriverNoAnswer: the board stopped answering, or the device went away) or finds the
// port gone (kDriverNoPort), the board counts as lost. The connection display shows it at once
// ("Eval Board Not Found.", or "No COM Port Present" when the device has gone), the engine is no
// longer connected, and every later call that would wait for the board answers kDriverNoAnswer
// without reaching the driver, so the command that runs into the bound finishes at once and the
// ones after it are answered as failed without waiting. A dead board thus costs one bound, not
// one per poll, and met by a poll that bound passes between events. Opening a port again
// (Start, a reset, a port change) and the connection check end the state: the board gets its
// chance again. Opening a port also ends an open poll.
//
// Toolkit-free. User-interface thread only; driver calls block for at most the driver's bound
// each, polls for at most kPollWaitMs at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"
#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/board_link.h"
#include "plugins/mcpic/mcpic_messages.h"
#include "util/clock.h"

namespace mcpic_mainwin {

// The colour of the connection display's lamp.
enum class TBoardLamp { Green, Red };

// What the board link's window shows; the engine tells it each change.
class IBoardLinkView {
public:
  virtual ~IBoardLinkView() = default;
  // The serial port in use ("COM1" …).
  virtual void ShowPort(const std::string& text) = 0;
  // The connection state, on a lit lamp of `lamp`'s colour.
  virtual void ShowConnection(const std::string& text, TBoardLamp lamp) = 0;
  // The controller's operating mode; empty while not connected.
  virtual void ShowChipStatus(const std::string& text) = 0;
  // One piece of the board's serial text (Latin-1), added as a line of its own.
  virtual void AppendSerialText(const std::string& text) = 0;
  // Busy from the first hold on the board to the end of the last: the reset button is disabled.
  virtual void ShowBusy(bool busy) = 0;
};

// The board settings that all windows of the plug-in share, as the engine reads and changes
// them.
class IBoardSettings {
public:
  virtual ~IBoardSettings() = default;
  virtual uint32_t GetPort() const = 0;
  virtual void SetPort(uint32_t port) = 0;
  virtual uint32_t GetSerialBaudRateExp() const = 0;
  virtual void SetSerialBaudRateExp(uint32_t code) = 0;
  // Neither reset nor initialise the board on start; bus on without initialisation.
  virtual bool GetAvoidInitialization() const = 0;
  // The first connection runs CAN init and bus off (true) or CAN exit (false).
  virtual bool GetCanInitExit() const = 0;
};

class TBoardLinkEngine {
public:
  // The time Start and ResetBoard give the board after its reset.
  static constexpr int kResetWaitMs = 250;
  // The time a step may spend on commands before the rest wait for the next one.
  static constexpr int kStepBudgetMs = 10;
  // The longest one call of a poll waits for the board before the poll lets the event loop
  // run, and the pause before it goes on waiting.
  static constexpr int kPollWaitMs = 20;
  static constexpr int kPollResumeMs = 2;

  // `driver` is read at every call, so a table replaced in place (SetPicDriverCalls) takes
  // effect at once. `replies` carries register images, replies and received frames;
  // `setupFrames` the "Setup Modules" frames. All four must outlive the engine.
  TBoardLinkEngine(const TPicDriverCalls& driver, TMessagePort& replies, TMessagePort& setupFrames,
                   IBoardSettings& settings, IBoardLinkView& view);
  ~TBoardLinkEngine();
  TBoardLinkEngine(const TBoardLinkEngine&) = delete;
  TBoardLinkEngine& operator=(const TBoardLinkEngine&) = delete;

  // Carries out a board command (TMCPicDataMsg) or transmits a frame (TKFCanMessage), or keeps
  // it for later while busy, behind waiting commands or once the step has had its time; other
  // messages and unknown commands are ignored. Releases every message exactly once; null is
  // ignored.
  void MsgHandler(const TKFMessage* msg);

  // Connects: port, reset and initialisation of the board (unless AvoidInitialization), the
  // connection check and a register broadcast. With a reset, returns after it and finishes
  // kResetWaitMs later (busy until then).
  void Start();
  // Selects serial port `port` with the current baud-rate code and broadcasts.
  void SetBoardAddress(uint32_t port);
  // Resets and initialises the board, then broadcasts and checks the connection; finishes
  // kResetWaitMs later, as Start.
  void ResetBoard();
  // Reads the register image and posts it, then checks the connection. Nothing at all while
  // not connected.
  void BroadcastAllRegisters();
  // Hands the frames still waiting for a transmit buffer to the board, then reads both
  // receive buffers and posts their frames. A failed read counts; the sixth since the last
  // start or reset closes the port. Nothing while a poll is open: its answers are on the way.
  void PollReceiveBuffers();
  // True while a poll waits between events for the board's answer.
  bool PollOpen() const noexcept { return FPoll.has_value(); }

  // Frames to transmit that the board had no free transmit buffer for wait here, oldest first,
  // and go before newer ones; when this many wait, a new frame is dropped.
  static constexpr std::size_t kMaxWaitingFrames = 4096;
  std::size_t WaitingFrames() const noexcept { return FWaitingFrames.size(); }
  // The connection check: shows port, state and chip mode; the first successful check after a
  // start, reset or lost connection runs the CAN init/exit step. Asks a lost board again.
  void UpdateConnectStatus();
  void UpdateChipStatus(uint32_t value);
  // Fetches the board's serial text and shows it when there is any.
  void ReadSerialText();

  // The serial-text timer's tick and the reset button: nothing while busy.
  void SerialTextTimerTick();
  void ResetBoardButton();

  // A hold on the board for work that runs an event loop of its own (the window's file
  // dialogs): busy from the first BeginBoardWork to the matching last EndBoardWork, which
  // carries out the commands that waited. An EndBoardWork without a hold does nothing.
  void BeginBoardWork();
  void EndBoardWork();

  // "&Save Reg": reads the first 128 registers and writes them to `fileName` as Intel HEX.
  // Answers the text to show when it failed: a failed read writes no file.
  std::optional<std::string> SaveRegisters(const std::string& fileName);
  // "&Load Reg": reads `fileName` and writes it to the board in configuration mode, restores
  // the controller's mode and broadcasts. Answers the text to show when it failed: a damaged
  // file or a failed read of CANCON writes nothing.
  std::optional<std::string> LoadRegisters(const std::string& fileName);
  // "Setup Modules": posts its frames on `setupFrames`.
  void SetupModules();

  bool Connected() const noexcept { return FConnected; }
  uint32_t ChipStatus() const noexcept { return FChipStatus; }
  int32_t ReadErrorCount() const noexcept { return FReadErrorCount; }
  bool Busy() const noexcept { return FBusy > 0; }
  // True from a driver call that ran into the driver's bound until a port is opened again.
  bool BoardLost() const noexcept { return FBoardLost; }

private:
  // Keeps `msg` for later, or releases it when it is a poll whose type already waits.
  void Defer(const TKFMessage* msg);
  // Handles `msg` in the current step, opening one when none is open.
  void HandleInStep(const TKFMessage* msg);
  // True while a step is open and has spent its budget.
  bool StepUsedUp() const;
  // Carries out the waiting commands while the board is free and the step has time left.
  void RunWaitingCommands();
  void HandleMessage(const TKFMessage* msg);
  void HandleCommand(const Cvmcpic_base::TMCPicDataMsg& msg);
  void TransmitFrame(const TKFCanMessage& frame);

  // What a poll does: hand waiting frames to the board until every transmit buffer is taken
  // (a frame to send, and first in the receive poll), read the receive buffers, or read the
  // error registers.
  enum class TPollKind { SendFrames, ReadBuffers, ReadErrors };
  struct TOpenPoll {
    TPollKind Kind;
    int Stage = 0;  // 0 frames to send; 1, 2 the receive buffers or the error registers
    uint8_t Values[2] = {};
  };
  void StartPoll(TPollKind kind);
  // Goes on with the open poll; when it has to wait for the board again, it goes on later.
  void ContinuePoll();
  // Runs the open poll from where it stands: false when a call's answer has not come yet.
  bool RunPoll(TOpenPoll& poll);
  // Ends an open poll without finishing it; the commands behind it get their turn.
  void EndPoll();
  void PostAndRelease(const TKFMessage* msg);
  // Runs `next` kResetWaitMs from now on the clock seam, unless the engine is gone by then.
  void AfterResetWait(std::function<void()> next);
  // The part of Start after the reset wait.
  void FinishStart();
  uint8_t ReadByte(int32_t address);
  void WriteByte(int32_t address, uint8_t value);
  // A driver call that waits for the board's answer: kDriverNoAnswer at once, without the
  // driver, while the board is lost; a call that answers kDriverNoAnswer or kDriverNoPort loses
  // it.
  template <class... TParams, class... TArgs>
  int32_t AskBoard(int32_t (*call)(TParams...), TArgs... args) {
    if (FBoardLost) return kDriverNoAnswer;
    const int32_t result = call(args...);
    if (result == kDriverNoAnswer || result == kDriverNoPort) LoseBoard();
    return result;
  }
  // As AskBoard, under the driver's wait limit: kDriverPending when the answer has not come.
  template <class... TParams, class... TArgs>
  int32_t AskBoardBriefly(int32_t (*call)(TParams...), TArgs... args) {
    if (FBoardLost) return kDriverNoAnswer;
    FDriver.SetWaitLimit(kPollWaitMs);
    const int32_t result = call(args...);
    FDriver.SetWaitLimit(0);
    if (result == kDriverNoAnswer || result == kDriverNoPort) LoseBoard();
    return result;
  }
  void LoseBoard();
  // Opens serial port `port` at the stored baud-rate code; the board is no longer lost.
  void OpenPort(uint32_t port);

  const TPicDriverCalls& FDriver;
  TMessagePort& FReplies;
  TMessagePort& FSetupFrames;
  IBoardSettings& FSettings;
  IBoardLinkView& FView;

  int32_t FReadErrorCount = 0;
  bool FCanInitialized = false;
  bool FConnected = false;
  bool FBoardLost = false;
  uint32_t FChipStatus = 0;

  int FBusy = 0;
  std::deque<const TKFMessage*> FDeferred;
  std::deque<TCANMessage> FWaitingFrames;
  std::vector<Utils::TClockTimer> FResetWaits;
  Utils::TClockTime FStepStart{};
  Utils::TClockTimer FStepEnd;  // pending while a step is open
  std::optional<TOpenPoll> FPoll;
  Utils::TClockTimer FPollResume;
};

}  // namespace mcpic_mainwin
