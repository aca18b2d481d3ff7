// The transmit list's rows and their timing, without the toolkit: what each row sends, the
// checks an edit must pass, when a periodic row is due, and how the rows are kept in the
// project.
//
// A row with a period above 0 is sent periodically while it is active: while the run is
// started and the row is enabled, or while the row's own "Periodic" toggle is on. Its slots
// lie at anchor + n × period from the moment it became active, so that the timer's lateness
// never adds up; a slot missed altogether (the program was busy for longer than a period) is
// skipped, never sent late in a burst.
//
// One thread (the window's); never throws except std::bad_alloc and what the tree raises.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/kernel/core/message.h"

namespace Cv_tree {
class TRegistryTree;
}

namespace Trace {

using TTransmitClock = std::chrono::steady_clock;
using TTransmitTime = TTransmitClock::time_point;

inline constexpr uint32_t kMaxStandardId = 0x7FF;
inline constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;
inline constexpr uint32_t kMaxTransmitPeriodMs = 3600000;

struct TTransmitRow {
  uint32_t Id = 0x100;
  bool Extended = false;
  bool Remote = false;
  uint8_t Length = 8;  // 0..8; a remote frame asks for this many bytes
  std::array<uint8_t, 8> Data{};
  uint32_t PeriodMs = 0;  // 0: sent by "Send" only
  bool Enabled = true;    // sent periodically while the run is started
  bool Periodic = false;  // the row's own toggle: sent periodically whatever the run
  uint64_t Sent = 0;      // frames sent since the row was made or loaded

  // The periodic timing (not kept in the project).
  bool Active = false;
  TTransmitTime Anchor{};
  uint64_t NextSlot = 0;
};

// The identifier as the table shows it: upper-case hexadecimal, three digits for a standard
// identifier, eight for an extended one.
std::string TransmitIdText(const TTransmitRow& row);
// Reads a hexadecimal identifier ("7FF", "0x18ff0001"; blanks around it are ignored) for a
// row that is extended or not. False with the reason when it is no identifier of that kind.
bool ParseTransmitId(std::string_view text, bool extended, uint32_t& id, std::string& reason);
// The first Length bytes as upper-case hexadecimal pairs separated by blanks.
std::string TransmitDataText(const TTransmitRow& row);
// Reads data bytes: hexadecimal pairs, separated by blanks or not ("DE AD BE EF",
// "deadbeef"), at most eight. False with the reason otherwise.
bool ParseTransmitData(std::string_view text, std::array<uint8_t, 8>& data, uint8_t& count, std::string& reason);
// Empty when the row can be sent, else why not (identifier out of range for its kind, a
// length above 8, a period above kMaxTransmitPeriodMs).
std::string TransmitRowError(const TTransmitRow& row);
// The frame the row sends (kfExtended, kfRemote as set).
TCANMessage TransmitFrame(const TTransmitRow& row);

class TTransmitList {
public:
  std::vector<TTransmitRow>& Rows() { return FRows; }
  const std::vector<TTransmitRow>& Rows() const { return FRows; }

  // Adds a row at the end (a copy of `row`, counted from 0 and not yet active); its index.
  size_t Add(const TTransmitRow& row, TTransmitTime now);
  // Adds a copy of row `index` right after it; its index.
  size_t Duplicate(size_t index, TTransmitTime now);
  void Remove(size_t index);
  void Clear() { FRows.clear(); }

  // The run started (verb 1) or stopped (verb 2).
  void SetRunning(bool running, TTransmitTime now);
  bool Running() const { return FRunning; }
  // Call after row `index` changed (period, the toggles, what it sends): a row that becomes
  // active starts its slots at `now`, and one that stops being active stops.
  void Update(size_t index, TTransmitTime now);
  // The rows due at `now`, in row order, each counted as sent; their next slot is the first
  // one after `now`.
  std::vector<size_t> TakeDue(TTransmitTime now);
  // The earliest slot of an active row, if there is one.
  std::optional<TTransmitTime> NextDue() const;

  // "/Rows/RowN" keys below `path`: Id, Extended, Remote, Length, Data (hex text), Period,
  // Enabled, Periodic. Restoring replaces the rows; a row whose values are damaged or out of
  // range is left out and counted in the answer.
  void Save(Cv_tree::TRegistryTree& tree, const std::string& path) const;
  int Restore(const Cv_tree::TRegistryTree& tree, const std::string& path, TTransmitTime now);

private:
  bool ShouldBeActive(const TTransmitRow& row) const;
  static TTransmitTime SlotTime(const TTransmitRow& row, uint64_t slot);

  std::vector<TTransmitRow> FRows;
  bool FRunning = false;
};

}  // namespace Trace
