/*
 * Simulates the two demonstration modules and the LIN node behind the second one. Inputs advance
 * in fixed steps driven by seeded pseudo-random sequences. A module takes bus frames through
 * Receive: letters set up its folder table and modes, and documents go through TakeDocument to the
 * handler for each kind. Everything it sends passes through SendDocument and Queue into a bounded
 * outbox. The bus first calls PendingFrame and then TransmitResult, and FOffered links the two
 * calls. Tick advances the input steps and releases delayed LIN answers once their LIN frame time
 * has passed.
 */
#include "sim/board/demo_nodes.h"

#include <algorithm>
#include <memory>

#include "sim/board/sim_board.h"

namespace BoardSim {

namespace {

// Slots of the module's queue: a newer frame of a slot replaces the one still waiting, so
// that a module that cannot get on the bus never queues more than one of each.
constexpr int kSlotLeds = 0;
constexpr int kSlotPot = 1;
constexpr int kSlotButtons = 2;
constexpr int kSlotSetUp = 3;
// LIN identifiers run 0..63 in the gateway window, so these slots (16..79) never collide with
// slots 0..3.
constexpr int kSlotLin = 16;  // + LIN identifier

// A resting potentiometer is still reported now and then, so that a panel opened later
// soon shows it.
constexpr unsigned kPotRestReport = 10;  // steps
// Input steps taken at most in one tick; after a longer pause the inputs skip ahead.
constexpr unsigned kMaxCatchUp = 600;

// The next number of a linear congruential sequence, upper bits first.
uint32_t NextRandom(uint32_t& seed, uint32_t range) noexcept {
  // Linear congruential step; the upper 16 bits are used because the low bits of such a sequence
  // have short periods. `range` must be non-zero.
  seed = seed * 1664525u + 1013904223u;
  return (seed >> 16) % range;
}

// A report repeats what the module holds and carries its letter address in the byte after
// the content; no module obeys a frame with a non-zero byte there, so two modules set up
// on one envelope never answer each other's reports.
bool IsReport(const TCanFrame& frame, unsigned contentLength) noexcept {
  // For example, an LED report {leds, 254} has length 2 > 1 and a non-zero Data[1], so it counts
  // as a report. A command {leds}, or {leds, 0}, does not.
  return DataLength(frame) > contentLength && frame.Data[contentLength] != 0;
}

// Index of the LCD cell at `address`, or -1 for an address the display does not show.
int LcdCell(unsigned address) noexcept {
  if (address < TVornModule::kLcdCells) return static_cast<int>(address);
  constexpr unsigned kLine2 = 40;
  if (address >= kLine2 && address < kLine2 + TVornModule::kLcdCells)
    return static_cast<int>(address - kLine2 + TVornModule::kLcdCells);
  return -1;
}

}  // namespace

// ---- Inputs ----------------------------------------------------------------------------

TWanderingInput::TWanderingInput(uint16_t maximum, uint16_t speed, uint32_t seed)
    : FMaximum(maximum), FSpeed(speed), FSeed(seed), FValue(maximum / 2), FTarget(maximum / 2) {}

uint32_t TWanderingInput::Random(uint32_t range) noexcept { return NextRandom(FSeed, range); }

void TWanderingInput::Step() noexcept {
  // At the target the rest counts down first. FRest starts at 10, so the first target is picked
  // after 10 steps. The new target lies in 0..maximum, and the rest lasts 20..60 steps.
  if (FValue == FTarget) {
    if (FRest > 0) {
      --FRest;
      return;
    }
    FTarget = static_cast<uint16_t>(Random(uint32_t{FMaximum} + 1));
    FRest = 20 + Random(41);  // 2 to 6 s at the target
  }
  // Clamping stops the value at the target instead of overshooting it: value 500, target 505,
  // speed 8 gives 505. The int arithmetic keeps the subtraction from wrapping.
  if (FValue < FTarget)
    FValue = static_cast<uint16_t>(std::min<unsigned>(FTarget, unsigned{FValue} + FSpeed));
  else
    FValue = static_cast<uint16_t>(std::max<int>(FTarget, int{FValue} - FSpeed));
}

// The first press comes after 30..90 steps.
TButtonPresser::TButtonPresser(uint32_t seed) : FSeed(seed), FWait(30 + Random(61)) {}

uint32_t TButtonPresser::Random(uint32_t range) noexcept { return NextRandom(FSeed, range); }

void TButtonPresser::Step() noexcept {
  if (FWait > 0) {
    --FWait;
    return;
  }
  if (FValue == 0) {
    // A bit mask in 1..3, matching Value's bit 0 and bit 1.
    FValue = static_cast<uint8_t>(1 + Random(3));  // button 0, button 1 or both
    FWait = 3 + Random(8);                          // held 0.3 to 1 s
  } else {
    FValue = 0;
    FWait = 30 + Random(61);  // 3 to 9 s until the next press
  }
}

// ---- The LIN node ------------------------------------------------------------------------

TLinNode::TLinNode() : FPot(255, 2, 0x432u) {}

void TLinNode::Step() noexcept { FPot.Step(); }

void TLinNode::CountError(uint8_t code) noexcept {
  // Saturates, so the count never wraps back to 0.
  if (FErrorCount < 255) ++FErrorCount;
  FLastError = code;
}

void TLinNode::Take(uint8_t id, const TCanFrame& frame) noexcept {
  // The node itself answers these identifiers, so a master frame on one is counted as a clash and
  // its data is ignored. Frames on any other identifier except kLedsId are ignored without
  // counting.
  if (id == kPotId || id == kErrorsId) {
    CountError(kErrorClash);
  } else if (id == kLedsId) {
    // LinDlc(4) is 2, so an LED frame must carry exactly two bytes.
    if (DataLength(frame) != LinDlc(id)) {
      CountError(kErrorLength);
      return;
    }
    FLeds = frame.Data[0];
  }
}

// Only identifiers 1 and 15 get a response, each two bytes long (LinDlc gives 2 for both).
std::optional<TCanFrame> TLinNode::Respond(uint8_t id) const noexcept {
  TCanFrame response;
  response.Id = id;
  response.Dlc = static_cast<uint8_t>(LinDlc(id));
  if (id == kPotId) {
    response.Data[0] = Potentiometer();
  } else if (id == kErrorsId) {
    response.Data[0] = FErrorCount;
    response.Data[1] = FLastError;
  } else {
    return std::nullopt;
  }
  return response;
}

// ---- The Vorndom module --------------------------------------------------------------

TVornModule::TVornModule(EDemoBoard board, std::function<uint32_t()> bitRate)
    : FBoard(board),
      FAddress(board == EDemoBoard::Pic18C658 ? kAddress658 : kAddress858),
      FBitRate(std::move(bitRate)),
      FPot(1023, 8, board == EDemoBoard::Pic18C658 ? 0x658u : 0x858u),
      FButtons(board == EDemoBoard::Pic18C658 ? 0x18658u : 0x18858u) {
  FLcd.fill(' ');
  // Only the PIC18C658 module has an EEPROM; an empty FEeprom makes TakeEeprom ignore requests.
  if (FBoard == EDemoBoard::Pic18C658) FEeprom.assign(kEepromSize, 0xFF);
  // Only the PIC18C858 module has a LIN node; without one, gateway set-up commands are ignored.
  if (FBoard == EDemoBoard::Pic18C858) FLin.emplace();
}

// Without a callback the rate is 0, so BusMode reports Off.
uint32_t TVornModule::BitRate() const { return FBitRate ? FBitRate() : 0; }

ENodeMode TVornModule::BusMode() const { return BitRate() == 0 ? ENodeMode::Off : ENodeMode::Active; }

// Listen-only modules still obey documents but never send; Reset stops both.
bool TVornModule::ObeysDocuments() const noexcept {
  return FAction != EActionMode::Reset && FComm != ECommMode::Silent;
}

bool TVornModule::Communicates() const noexcept {
  return FAction != EActionMode::Reset && FComm == ECommMode::Communicate;
}

std::string TVornModule::LcdLine(unsigned line) const {
  if (FBoard != EDemoBoard::Pic18C658 || line > 1) return {};
  return std::string(FLcd.data() + line * kLcdCells, kLcdCells);
}

void TVornModule::Receive(const TCanFrame& frame) {
  // Extended frames are ignored entirely.
  if (frame.Extended) return;
  // Letters are checked before ObeysDocuments, so a silent or reset module can still be set up.
  // Data[0] 0 addresses every module, otherwise only the module with that address. Remote frames
  // on the letter envelope fall through to document handling.
  if (!frame.Remote && frame.Id == static_cast<uint32_t>(FTable.LetterEnvelope()) &&
      (frame.Data[0] == 0 || frame.Data[0] == FAddress)) {
    TakeLetter(frame);
    return;
  }
  if (!ObeysDocuments()) return;
  // The unsigned difference is taken only after the >= check. Remote frames are relayed too, and
  // data frames in the window are also handled as documents below.
  if (FGatewayActive && frame.Id >= FGatewayBase && frame.Id - FGatewayBase < kLinWindow) RelayToLin(frame);
  if (!frame.Remote) TakeDocument(FTable.DocumentOn(frame.Id, false), frame);
}

void TVornModule::TakeLetter(const TCanFrame& letter) {
  // Every letter is eight bytes; a shorter one lost bytes the page needs.
  if (DataLength(letter) != 8) return;
  // Data[1] selects the page; unknown pages are ignored.
  switch (letter.Data[1]) {
    case TVornTable::kPageModes: SetModes(letter.Data[2], letter.Data[3]); break;
    case TVornTable::kPageEnvelope: FTable.ApplyEnvelopePage(letter); break;
    case TVornTable::kPageFolder: FTable.ApplyFolderPage(letter); break;
    default: break;
  }
}

void TVornModule::SetModes(uint8_t action, uint8_t comm) {
  const bool communicated = Communicates();
  // Values outside 1..3 leave a mode unchanged, so one letter can change just one of the two. The
  // application is reset only on entering Reset, not while already in it.
  if (action >= 1 && action <= 3) {
    const EActionMode next = static_cast<EActionMode>(action);
    if (next == EActionMode::Reset && FAction != EActionMode::Reset) ResetApplication();
    FAction = next;
  }
  if (comm >= 1 && comm <= 3) FComm = static_cast<ECommMode>(comm);
  // For example, going from ListenOnly to Communicate makes `communicated` false and
  // Communicates() true, so SendState announces the current reports.
  if (!Communicates()) {
    // A module that stops talking drops what it had not sent yet.
    FOutbox.clear();
    FOffered = false;
    FLinAnswers.clear();
  } else if (!communicated) {
    SendState();
  }
}

// Clears only the application outputs and settings; the folder table, EEPROM and LIN node keep
// their state.
void TVornModule::ResetApplication() {
  FLeds = 0;
  FPwm = 0;
  FPotReports = false;
  FButtonReports = false;
  FLcd.fill(' ');
  FLcdCursor = 0;
  FGatewayActive = false;
  FGatewayBase = 0;
}

void TVornModule::TakeDocument(int32_t document, const TCanFrame& frame) {
  const unsigned length = DataLength(frame);
  switch (document) {
    case kDocLeds:
      if (length == 0 || IsReport(frame, 1)) return;
      FLeds = frame.Data[0];
      {
        const uint8_t report[] = {FLeds, FAddress};
        // Sent with `report` set, so it goes out on the receive folder's envelope when the table
        // has no transmit folder for LEDs.
        SendDocument(kDocLeds, true, report, kSlotLeds);
      }
      break;
    case kDocPwm:
      if (length < 2) return;
      // Little-endian and clamped: bytes 0xFF, 0x07 give 2047, which is stored as 1023.
      FPwm = static_cast<uint16_t>(std::min(frame.Data[0] + 256 * frame.Data[1], int{kPwmMaximum}));
      break;
    case kDocSetUp: TakeSetUp(frame); break;
    case kDocLcd: TakeLcd(frame); break;
    case kDocEepromRequest: TakeEeprom(frame); break;
    default: break;  // documents the module sends, or does not know
  }
}

void TVornModule::TakeSetUp(const TCanFrame& frame) {
  const unsigned length = DataLength(frame);
  if (length < 2) return;
  const bool on = frame.Data[1] != 0;
  switch (frame.Data[0]) {
    case kSetUpPotReports:
      FPotReports = on;
      // Enabling a report sends the current value at once, without waiting for a change.
      if (on) SendPotentiometer();
      break;
    case kSetUpButtonReports:
      FButtonReports = on;
      if (on) SendButtons();
      break;
    case kSetUpGateway:
      // A 5-byte frame with a non-zero Data[4] is another module's gateway report and is ignored.
      if (!FLin || length < 4 || IsReport(frame, 4)) return;
      FGatewayActive = on;
      FGatewayBase = frame.Data[2] + 256u * frame.Data[3];
      // Pending answers belong to the old window, so they are dropped.
      FLinAnswers.clear();
      SendGatewaySetUp();
      break;
    default: break;
  }
}

void TVornModule::TakeLcd(const TCanFrame& frame) {
  const unsigned length = DataLength(frame);
  if (FBoard != EDemoBoard::Pic18C658 || length == 0) return;
  if (frame.Data[0] == kLcdClear) {
    FLcd.fill(' ');
    FLcdCursor = 0;
  } else if (frame.Data[0] == kLcdWrite && length >= 2) {
    // Characters start at Data[2]: an 8-byte frame writes min(6, 6) = 6 characters from the cursor
    // given in Data[1].
    const unsigned count = std::min(kLcdWriteMax, length - 2);
    FLcdCursor = frame.Data[1];
    // Addresses the display does not show are skipped, but the cursor still advances past them by
    // the full count.
    for (unsigned i = 0; i < count; ++i)
      if (const int cell = LcdCell(FLcdCursor + i); cell >= 0)
        FLcd[static_cast<size_t>(cell)] = static_cast<char>(frame.Data[2 + i]);
    FLcdCursor += count;
  }
}

void TVornModule::TakeEeprom(const TCanFrame& frame) {
  const unsigned length = DataLength(frame);
  if (FEeprom.empty() || length < 4) return;
  // The EEPROM decodes 15 address lines: higher addresses wrap.
  const uint32_t address = (frame.Data[1] + 256u * frame.Data[2]) % kEepromSize;
  if (frame.Data[0] == kEepromRead) {
    // The requested count in Data[3] is capped at kEepromChunk.
    SendEeprom(address, std::min<unsigned>(frame.Data[3], kEepromChunk));
  } else if (frame.Data[0] == kEepromWrite) {
    // Writes length - 3 bytes from Data[3] on (at most 5 in an 8-byte frame). The answer then
    // reads back kEepromChunk bytes from the same address.
    for (unsigned i = 0; i + 3 < length; ++i) FEeprom[(address + i) % kEepromSize] = frame.Data[3 + i];
    SendEeprom(address, kEepromChunk);
  }
}

void TVornModule::RelayToLin(const TCanFrame& frame) {
  // Offset within the window, 0..63, used as the LIN identifier.
  const uint8_t id = static_cast<uint8_t>(frame.Id - FGatewayBase);
  if (!frame.Remote) {
    FLin->Take(id, frame);
    return;
  }
  // A remote frame is the master's header; the node's response comes back on the same CAN
  // identifier once the LIN frame is over.
  std::optional<TCanFrame> response = FLin->Respond(id);
  if (!response) return;
  response->Id = frame.Id;
  // For a 2-byte response, 34 + 30 = 64 bits at 19200 bit/s, rounded up to 3333334 ns.
  const TClock::time_point due = FNow + LinFrameTime(response->Dlc);
  // A newer header on the same identifier replaces the answer still pending.
  std::erase_if(FLinAnswers, [&](const TLinAnswer& a) { return a.Frame.Id == frame.Id; });
  FLinAnswers.push_back({due, *response});
}

void TVornModule::Tick(TClock::time_point now) {
  // The first tick schedules the first step one kInputStep later instead of catching up from the
  // epoch.
  if (!FStarted) FNextStep = now + kInputStep;
  FStarted = true;
  FNow = now;
  unsigned steps = 0;
  // At most 600 steps (60 s of input) per tick.
  while (FNextStep <= now && steps < kMaxCatchUp) {
    Step();
    FNextStep += kInputStep;
    ++steps;
  }
  // After a capped catch-up the schedule skips ahead, so later ticks do not keep catching up.
  if (FNextStep <= now) FNextStep = now + kInputStep;

  for (auto it = FLinAnswers.begin(); it != FLinAnswers.end();) {
    if (it->Due > now) {
      ++it;
      continue;
    }
    // Answers that fall due while the gateway is off or the module is not communicating are
    // dropped, not queued.
    if (FGatewayActive && Communicates()) Queue(it->Frame, kSlotLin + static_cast<int>(it->Frame.Id - FGatewayBase));
    it = FLinAnswers.erase(it);
  }
}

void TVornModule::Step() {
  // The LIN node's potentiometer moves in every action mode; the module's own inputs move only in
  // Run.
  if (FLin) FLin->Step();
  if (FAction == EActionMode::Run) {
    FPot.Step();
    FButtons.Step();
  }
  ++FStepsSincePot;
  // Reports on a change, and at rest every kPotRestReport steps. The counter runs even while
  // reports are off.
  if (FPotReports && (FPot.Value() != FPotSent || FStepsSincePot >= kPotRestReport)) SendPotentiometer();
  if (FButtonReports && FButtons.Value() != FButtonsSent) SendButtons();
}

void TVornModule::SendState() {
  if (FPotReports) SendPotentiometer();
  if (FButtonReports) SendButtons();
  // The gateway set-up is announced whenever the module has a LIN node, even while the gateway is
  // inactive.
  if (FLin) SendGatewaySetUp();
}

void TVornModule::SendPotentiometer() {
  const uint16_t value = FPot.Value();
  FPotSent = value;
  FStepsSincePot = 0;
  // Little-endian, matching what kDocPwm expects.
  const uint8_t data[] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  SendDocument(kDocPotentiometer, false, data, kSlotPot);
}

void TVornModule::SendButtons() {
  FButtonsSent = FButtons.Value();
  const uint8_t data[] = {FButtonsSent};
  SendDocument(kDocButtons, false, data, kSlotButtons);
}

void TVornModule::SendGatewaySetUp() {
  const uint8_t report[] = {kSetUpGateway, static_cast<uint8_t>(FGatewayActive ? 1 : 0),
                             static_cast<uint8_t>(FGatewayBase), static_cast<uint8_t>(FGatewayBase >> 8), FAddress};
  SendDocument(kDocSetUp, true, report, kSlotSetUp);
}

void TVornModule::SendEeprom(uint32_t address, unsigned count) {
  // Callers cap `count` at kEepromChunk, so 2 + count fits the array.
  std::array<uint8_t, 2 + kEepromChunk> data{static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
  for (unsigned i = 0; i < count; ++i) data[2 + i] = FEeprom[(address + i) % kEepromSize];
  // Slot -1: every EEPROM answer is queued on its own and never replaced.
  SendDocument(kDocEepromContent, false, {data.data(), 2 + count}, -1);
}

void TVornModule::SendDocument(int32_t document, bool report, std::span<const uint8_t> data, int slot) {
  if (!Communicates()) return;
  int32_t envelope = FTable.EnvelopeOf(document, true);
  if (envelope < 0 && report) envelope = FTable.EnvelopeOf(document, false);
  // A negative envelope means the table has none; larger identifiers cannot go out as standard
  // frames.
  if (envelope < 0 || static_cast<uint32_t>(envelope) > kMaxStandardId) return;
  TCanFrame frame;
  frame.Id = static_cast<uint32_t>(envelope);
  // Data beyond eight bytes is cut off.
  frame.Dlc = static_cast<uint8_t>(std::min(data.size(), frame.Data.size()));
  std::copy_n(data.begin(), frame.Dlc, frame.Data.begin());
  Queue(frame, slot);
}

void TVornModule::Queue(const TCanFrame& frame, int slot) {
  // A replacement keeps the queue position, and it works even when the queue is full.
  if (slot >= 0) {
    const auto same =
        std::find_if(FOutbox.begin(), FOutbox.end(), [slot](const TOutgoing& o) { return o.Slot == slot; });
    if (same != FOutbox.end()) {
      // If the replaced frame was the one offered, clearing FOffered stops the pending
      // TransmitResult from removing the new content.
      if (same == FOutbox.begin()) FOffered = false;
      same->Frame = frame;
      return;
    }
  }
  // New frames beyond kMaxQueued are dropped.
  if (FOutbox.size() >= kMaxQueued) return;
  FOutbox.push_back({frame, slot});
}

std::optional<TCanFrame> TVornModule::PendingFrame() {
  // The front frame stays queued until a TransmitResult acknowledges it.
  FOffered = !FOutbox.empty();
  if (!FOffered) return std::nullopt;
  return FOutbox.front().Frame;
}

void TVornModule::TransmitResult(ETxResult result) {
  // Any other result leaves the frame at the front to be offered again.
  if (FOffered && result == ETxResult::Acknowledged) FOutbox.pop_front();
  FOffered = false;
}

// ---- Set-up ----------------------------------------------------------------------------

bool ParseNodeSet(std::string_view text, ENodeSet& nodes) {
  // Matching is exact and case-sensitive; `nodes` is left unchanged when false is returned.
  if (text == "none") {
    nodes = ENodeSet::None;
  } else if (text == "demo") {
    nodes = ENodeSet::Demo;
  } else {
    return false;
  }
  return true;
}

void AddDemoNodes(TSimBoard& board) {
  // Captures the board by reference, so the board must outlive both modules; the rate is read
  // again on every call.
  const auto bitRate = [&board] { return board.Can().BitRate(); };
  board.AddNode(std::make_unique<TVornModule>(EDemoBoard::Pic18C658, bitRate));
  board.AddNode(std::make_unique<TVornModule>(EDemoBoard::Pic18C858, bitRate));
}

}  // namespace BoardSim
