/*
 * Turns user requests and board replies into board commands, view updates and republished frames
 * for one CAN controller. Apply runs the bit-timing search, asks before taking the bus off, writes
 * the three timing bytes between init mode on and off, and keeps the resulting timing for display.
 * Frames from the board and frames to send are copied, stamped against the shared package start
 * time and counted in TBusStatistics, whose Update feeds the periodic statistics display. Status
 * replies are decoded into the bus LEDs.
 */
#include "plugins/mcpic/can_controller_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <iterator>
#include <limits>

#include "plugins/mcpic/mcpic_texts.h"
#include "util/Sysutils.h"
#include "util/clock.h"
#include "util/conversions.h"
#include "util/dialogs.h"

namespace mcpic_can {

using namespace Cvmcpic_base;

namespace {

// Register image indexes of COMSTAT and CANSTAT in an mcpReadAllRegisters reply.
constexpr int kComStatIndex = 116;
constexpr int kCanStatIndex = 110;

// Bus bits of a frame as the statistics estimate them.
int32_t FrameBits(uint32_t flags, int32_t dlc) noexcept {
  // A negative DLC counts as 0 and one above 8 as 8: a data frame of 8 bytes is 135 bits, a remote
  // frame with DLC 8 is 111.
  const int32_t length = std::clamp(dlc, 0, 8);
  return (flags & kfRemote) != 0 ? 8 * length + 47 : 10 * length + 55;
}

int32_t AddBits(int32_t total, int32_t bits) noexcept {
  // Saturates at the int32 maximum instead of wrapping; bits is never negative (at most 135), so
  // only the upper bound needs checking.
  return total > std::numeric_limits<int32_t>::max() - bits ? std::numeric_limits<int32_t>::max() : total + bits;
}

// The printf attribute lets the compiler check the arguments against the format string.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Utils::FormatV(format, args);
  va_end(args);
  return text;
}

// Returns a new message from Create with every field copied; callers hold it with TReleaseOnExit
// so their reference goes when they return.
TKFCanMessage* CopyFrame(const TKFCanMessage& frame) {
  TKFCanMessage* copy = TKFCanMessage::Create();
  copy->Id = frame.Id;
  copy->Dlc = frame.Dlc;
  copy->Reserved = frame.Reserved;
  copy->TimeStamp = frame.TimeStamp;
  copy->Channel = frame.Channel;
  copy->Sequence = frame.Sequence;
  copy->Data = frame.Data;
  copy->Flags = frame.Flags;
  return copy;
}

// One zero shared by every controller; each engine constructor overwrites it, so the latest
// controller created sets the time base for all stamps.
uint32_t gPackageStartTime = 0;

}  // namespace

// ---- Bit timing -----------------------------------------------------------------------------

std::optional<TBusParams> FindBusParams(double rate, double clock, double samplingPoint) noexcept {
  // Written with negation so a NaN rate or clock also fails.
  if (!(rate > 0) || !std::isfinite(rate) || !(clock > 0)) return std::nullopt;
  // q is the prescaler times the quanta per bit: 16 MHz at 125000 bit/s gives 64.
  const double q = clock / 2 / rate;
  std::optional<TBusParams> best;
  double bestDistance = 0;
  for (int32_t n = 8; n <= 25; ++n) {
    const double r = q / n;
    const double prescaler = std::round(r);
    // A candidate needs a prescaler of 1 to 64 within 0.01 of r; r at least 0.5 means q is at
    // least 4, so round(q) below is never 0.
    if (prescaler < 1 || r > 64 || std::fabs(r - prescaler) > 0.01) continue;
    // S is limited to 8 and to N - 3, which keeps the rest at least 3 so A and B can each be at
    // least 1.
    const int32_t m = std::min(n - 3, 8);
    if (m < 2) continue;
    for (int32_t s = 2; s <= m; ++s) {
      const int32_t rest = n - s;
      // The rest minus the synchronisation quantum is split with A taking the smaller half: N = 8,
      // S = 2 gives A = 2, B = 3 and a sampling point of 6/8.
      const int32_t a = (rest - 1) / 2;
      const int32_t b = rest - 1 - a;
      if (a < 1 || a > 8 || b < 1 || b > 8) continue;
      const double distance = std::fabs(static_cast<double>(a + 1 + b) / n - samplingPoint);
      // Only a strictly nearer point replaces, so ties keep the lower N and then the lower S: at
      // 16 MHz, 125000 bit/s and 0.75, N = 8 with prescaler 8 beats the equal N = 16 split.
      if (best.has_value() && !(distance < bestDistance)) continue;
      bestDistance = distance;
      // The bit rate depends only on round(q), so it is the same for every candidate.
      best = TBusParams{static_cast<uint32_t>(std::trunc(clock / 2 / std::round(q))), static_cast<int32_t>(prescaler),
                        a, b, s};
    }
  }
  return best;
}

std::array<uint8_t, 3> BitRateRegisters(const TBusParams& params, uint32_t sjw) noexcept {
  // The rounded prescaler, not clock / (2 × rate × N) cut down: the search accepts a prescaler
  // up to 0.01 above the exact one, where cutting down would give one too small.
  const uint32_t prescaler = static_cast<uint32_t>(std::clamp(params.Prescaler, 1, 64));
  // Byte 0 puts prescaler - 1 in bits 0-5 and SJW - 1 in bits 6-7: prescaler 8 with SJW 2 gives
  // 0x47; A = 2, B = 3, S = 2 give 0x91 and 0x01.
  const uint32_t jump = std::clamp<uint32_t>(sjw, 1, 4);
  return {static_cast<uint8_t>(prescaler - 1 + 64 * (jump - 1)),
          static_cast<uint8_t>(0x80 + 8 * (params.B - 1) + (params.A - 1)), static_cast<uint8_t>(params.S - 1)};
}

// 83333 shows as "83.333".
std::string SpeedItemText(uint32_t rate) { return Format("%2.3f", rate / 1000.0); }

TTimingTexts TimingTexts(const TBitTiming& timing) {
  // The synchronisation quantum plus T1 plus T2: the default 4 and 3 give Q = 8, S1 = 5 and a
  // sampling point of (1 - 3/8) × 100 = 62.5.
  const int32_t q = timing.T1 + timing.T2 + 1;
  // Values from a damaged project must not divide by zero.
  const double samplingPoint = q > 0 ? (1 - static_cast<double>(timing.T2) / q) * 100 : 0;
  TTimingTexts texts;
  texts.Speed = Format("%2.3f kbit/s", timing.BitR / 1000.0);
  texts.Timing = Format("Q=%d, S1=%d, S2=%d, SP=%2.1f%%, SJW=%d", q, timing.T1 + 1, timing.T2, samplingPoint,
                        static_cast<int>(timing.SJW));
  texts.SpeedItem = SpeedItemText(timing.BitR);
  texts.SamplingPoint = Format("%2.1f", samplingPoint);
  return texts;
}

// ---- Bus state ------------------------------------------------------------------------------

TCanStatus DecodeCanStatus(uint8_t comstat, uint8_t canstat) noexcept {
  // CANSTAT 0x20 or above gives all three flags false; below it, bus on needs COMSTAT bit 5 clear,
  // warning any of bits 1-2, passive any of bits 3-4.
  if (canstat >= 0x20) return {};
  return {(comstat & 0x20) == 0, (comstat & 0x06) != 0, (comstat & 0x18) != 0};
}

// ---- Statistics -----------------------------------------------------------------------------

void TBusStatistics::CountReceived(TKFCanMessage& frame, uint32_t timeStamp) noexcept {
  // Frames the board marks as sent arrive here too and count as transmitted.
  if ((frame.Flags & kfTransmitted) != 0)
    ++FTxCount;
  else
    ++FRxCount;
  if ((frame.Flags & (kfHwOverrun | kfSwOverrun)) != 0) ++FOverrunCount;
  frame.Channel = 1;
  // The sequence rises by one for each frame from the board and restarts only on Clear.
  frame.Sequence = static_cast<uint32_t>(FSequence++);
  FBits = AddBits(FBits, FrameBits(frame.Flags, frame.Dlc));
  frame.TimeStamp = timeStamp;
}

void TBusStatistics::CountTransmitted(uint32_t dlc) noexcept {
  ++FTxCount;
  // Passing flags 0 estimates every sent frame as a data frame.
  FBits = AddBits(FBits, FrameBits(0, static_cast<int32_t>(std::min<uint32_t>(dlc, 8))));
}

TStatisticsFigures TBusStatistics::Update(uint32_t elapsedMs, uint32_t bitRate) noexcept {
  // A zero interval counts as 100 ms so the divisions below never divide by zero.
  const double elapsed = elapsedMs == 0 ? 100.0 : elapsedMs;
  TStatisticsFigures figures;
  if (bitRate != 0)
    figures.Load = static_cast<int32_t>(
        std::min(100.0, std::round(100.0 * FBits * 1000.0 / (static_cast<double>(bitRate) * elapsed))));
  // Only the bit estimate restarts; counts run on and the rates use the difference since the last
  // update.
  FBits = 0;
  figures.RxCount = FRxCount;
  figures.TxCount = FTxCount;
  // 250 new frames in 500 ms give 500 per second; the unsigned difference stays right when the
  // count wraps.
  figures.RxPerSecond = static_cast<uint32_t>(std::round((FRxCount - FRxAtUpdate) / elapsed * 1000));
  figures.TxPerSecond = static_cast<uint32_t>(std::round((FTxCount - FTxAtUpdate) / elapsed * 1000));
  FRxAtUpdate = FRxCount;
  FTxAtUpdate = FTxCount;
  // Stays true from the first overrun until Clear.
  figures.Overrun = FOverrunCount != 0;
  return figures;
}

void TBusStatistics::Clear() noexcept { *this = TBusStatistics{}; }

// ---- Engine ---------------------------------------------------------------------------------

uint32_t MillisecondClock() noexcept {
  // Cut to 32 bits, so the count wraps; differences by unsigned subtraction stay right for
  // intervals shorter than one wrap.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Utils::Clock().Now().time_since_epoch()).count());
}

uint32_t PackageStartTime() noexcept { return gPackageStartTime; }
void SetPackageStartTime(uint32_t ms) noexcept { gPackageStartTime = ms; }

TCanControllerEngine::TCanControllerEngine(TMessagePort& commands, TMessagePort& frames,
                                           ICanControllerSettings& settings, ICanControllerView& view)
    : FCommands(commands), FFrames(frames), FSettings(settings), FView(view), FLastUpdate(MillisecondClock()) {
  SetPackageStartTime(FLastUpdate);
}

void TCanControllerEngine::Send(TMCPicDataMsg* msg) {
  // The message is released when Send returns, after posting.
  const TReleaseOnExit release{msg};
  FCommands.PostMessage(msg);
}

void TCanControllerEngine::SendBusOn(bool on) {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpBusOn);
  msg->Data[0] = on ? 1 : 0;
  Send(msg);
}

void TCanControllerEngine::SendInitMode(bool on) {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpInitMode);
  msg->Data[0] = on ? 1 : 0;
  Send(msg);
}

bool TCanControllerEngine::Apply(const TBusRequest& request) {
  double rate = 0;
  double samplingPoint = 0;
  uint32_t sjw = request.SJW;
  try {
    // A listed entry overrides both the typed rate and the request's SJW; the sampling point
    // always comes from its text.
    const bool tableEntry =
        request.SpeedEntry.has_value() && *request.SpeedEntry >= 0 && *request.SpeedEntry < std::ssize(kSpeedTable);
    if (tableEntry) {
      rate = kSpeedTable[static_cast<std::size_t>(*request.SpeedEntry)].Rate;
      sjw = kSpeedTable[static_cast<std::size_t>(*request.SpeedEntry)].SJW;
    } else {
      // The text is kbit/s: "83.333" becomes 83333 bit/s.
      rate = std::round(static_cast<double>(Utils::StrToFloat(request.SpeedText)) * 1000);
    }
    // Percent to fraction: "75" becomes 0.75.
    samplingPoint = static_cast<double>(Utils::StrToFloat(request.SamplingPointText)) * 0.01;
  } catch (const EConvertError& e) {
    Utils::MessageDlg(e.Message(), Utils::mtError, {Utils::mbOK});
    return false;
  }
  const std::optional<TBusParams> params = FindBusParams(rate, FSettings.GetClockFrequency(), samplingPoint);
  if (!params.has_value()) {
    Utils::MessageDlg(mcpic_texts::kBadBitRate, Utils::mtError, {Utils::mbOK});
    return false;
  }
  // The question comes only after a timing is found, and declining returns before any command is
  // sent.
  if (FStatus.BusOn) {
    if (Utils::MessageDlg(mcpic_texts::kGoOffBusQuestion, Utils::mtConfirmation, {Utils::mbYes, Utils::mbNo}) !=
        Utils::mrYes)
      return false;
    SendBusOn(false);
    // Set at once so the LEDs change without waiting for the next status reply.
    FStatus.BusOn = false;
    FView.ShowStatus(FStatus);
  }
  SendInitMode(true);
  TMCPicDataMsg* bitRate = TMCPicDataMsg::Create(mcpWriteBitRate);
  const std::array<uint8_t, 3> registers = BitRateRegisters(*params, sjw);
  std::copy(registers.begin(), registers.end(), bitRate->Data);
  Send(bitRate);
  SendInitMode(false);
  // Kept as T1 = A + B and T2 = S: A = 2, B = 3, S = 2 give T1 = 5, T2 = 2.
  SetTiming({params->BitRate, params->A + params->B, params->S, sjw});
  return true;
}

void TCanControllerEngine::GoOnBus(const TBusRequest& request) {
  // With initialisation avoided, Apply is not called and bus on is sent at once.
  if (!FSettings.GetAvoidInitialization() && !Apply(request)) return;
  SendBusOn(true);
  // Reset before the clear so the display update sees a near-zero interval, which counts as 100
  // ms.
  FLastUpdate = MillisecondClock();
  ClearCounters();
}

void TCanControllerEngine::GoOffBus() { SendBusOn(false); }

bool TCanControllerEngine::BoardLinkBacklogged() const noexcept {
  // One backlogged connection is enough to skip the whole poll.
  return std::any_of(FCommands.Connections().begin(), FCommands.Connections().end(),
                     [](const TMessageQueue* queue) { return queue->PendingCount() >= kMaxWaitingCommands; });
}

void TCanControllerEngine::Poll() {
  if (BoardLinkBacklogged()) return;
  Send(TMCPicDataMsg::Create(mcpReadCanMessages));
  Send(TMCPicDataMsg::Create(mcpReadErrorRegister));
}

void TCanControllerEngine::RegisterMsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  const TReleaseOnExit release{msg};
  // Messages of any other type are only released.
  if (const auto* reply = msg->As<TMCPicDataMsg>()) {
    // A full register read carries COMSTAT and CANSTAT at their image indexes; an error-register
    // reply carries them in its first two bytes.
    if (reply->MsgType == mcpReadAllRegisters)
      UpdateCANStatus(reply->Data[kComStatIndex], reply->Data[kCanStatIndex]);
    else if (reply->MsgType == mcpReadErrorRegister)
      UpdateCANStatus(reply->Data[0], reply->Data[1]);
  } else if (const auto* frame = msg->As<TKFCanMessage>()) {
    // Other windows see the board's frame as it came; the published copy carries this
    // controller's time stamp and sequence number.
    TKFCanMessage* seen = CopyFrame(*frame);
    const TReleaseOnExit releaseSeen{seen};
    FStatistics.CountReceived(*seen, MillisecondClock() - PackageStartTime());
    FFrames.PostMessage(seen);
  }
}

void TCanControllerEngine::CanMsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  const TReleaseOnExit release{msg};
  // A non-frame message is released by `release` and dropped.
  const auto* frame = msg->As<TKFCanMessage>();
  if (frame == nullptr) return;
  TKFCanMessage* sent = CopyFrame(*frame);
  const TReleaseOnExit releaseSent{sent};
  sent->TimeStamp = MillisecondClock() - PackageStartTime();
  // A negative DLC counts as 0.
  FStatistics.CountTransmitted(static_cast<uint32_t>(std::max(sent->Dlc, 0)));
  // Frames to other windows are marked as this node's own.
  TKFCanMessage* seen = CopyFrame(*sent);
  const TReleaseOnExit releaseSeen{seen};
  // Only the published copy gets the sent mark; the board copy keeps the flags it came with.
  seen->Flags |= kfTransmitted;
  FFrames.PostMessage(seen);
  FCommands.PostMessage(sent);
}

void TCanControllerEngine::UpdateCANStatus(uint8_t comstat, uint8_t canstat) {
  FStatus = DecodeCanStatus(comstat, canstat);
  FView.ShowStatus(FStatus);
}

void TCanControllerEngine::UpdateDisplay() {
  const uint32_t now = MillisecondClock();
  const uint32_t elapsed = now - FLastUpdate;
  FLastUpdate = now;
  // The bit rate of the stored timing; 0 would give no load figure.
  FView.ShowStatistics(FStatistics.Update(elapsed, FTiming.BitR));
}

void TCanControllerEngine::ClearCounters() {
  FStatistics.Clear();
  // The view shows zeroed figures at once instead of at the next timer tick.
  UpdateDisplay();
}

void TCanControllerEngine::RefreshTiming() { FView.ShowTiming(TimingTexts(FTiming)); }

void TCanControllerEngine::SetTiming(const TBitTiming& timing) {
  FTiming = timing;
  RefreshTiming();
}

}  // namespace mcpic_can
