// The rows of a register map without the toolkit: which bits of an 8-bit register are
// undefined, read-only or read-write, which of them the user may invert, the texts of a row's
// cells, and where each column of a map lies. TRegisterMap (register_map.h) shows these rows.
// Plain values and pure functions: any thread, never throw.
#pragma once

#include <cstdint>
#include <string>

#include "host/components/cvcomponents_export.h"

// What a bit of a register is. Every bit is exactly one of the three.
enum TRegisterBitKind : int32_t {
  rbReadWrite = 0,  // shown with its digit; the user may invert it
  rbReadOnly = 1,   // shown with its digit; the user cannot change it
  rbUndefined = 2,  // not implemented: shown without a digit, the user cannot change it
};

// One row: a named 8-bit register and the kind of each of its bits. Bits are numbered
// 0 = least significant; masks and values use the low 8 bits of their argument only.
struct CVCOMPONENTS_EXPORT TRegisterRow {
  std::string Name;
  // The register's value, as set or as the user inverted it. Undefined bits keep whatever
  // was set, so that a value reads back exactly; they are only not shown.
  uint8_t Value = 0;
  uint8_t Undefined = 0;
  // Read-only bits; never overlaps Undefined. The bits in neither mask are read-write, so a
  // new row is all read-write.
  uint8_t ReadOnly = 0;

  // The kind of `bit`; a bit outside 0..7 counts as undefined.
  TRegisterBitKind BitKind(int32_t bit) const noexcept;
  uint8_t ReadWrite() const noexcept { return static_cast<uint8_t>(~(Undefined | ReadOnly)); }

  // Each gives the bits in `mask` that kind and leaves the other bits as they are, so that
  // calls combine in order: MakeReadWrite(0x0F) then MakeReadOnly(0x02) leaves bits 0, 2 and 3
  // read-write and bit 1 read-only.
  void MakeUndefined(int32_t mask) noexcept;
  void MakeReadOnly(int32_t mask) noexcept;
  void MakeReadWrite(int32_t mask) noexcept;

  // The user's inversion of `bit`: done only for a read-write bit. Returns whether the value
  // changed.
  bool InvertByUser(int32_t bit) noexcept;

  // The text of the bit's cell: "1" or "0", empty for an undefined bit.
  std::string BitText(int32_t bit) const;
  // What a screen reader says of the bit's cell besides its text, e.g. "Bit 7, read-only".
  std::string BitDescription(int32_t bit) const;
  // The text of the value cell: two upper-case hexadecimal digits ("0F").
  std::string ValueText() const;
};

// The columns of a map: the name column when shown, the eight bit cells from bit 7 on the
// left to bit 0 on the right, then the value column when shown.
struct CVCOMPONENTS_EXPORT TRegisterColumns {
  bool Names = true;
  bool Values = true;

  int32_t Count() const noexcept { return 8 + (Names ? 1 : 0) + (Values ? 1 : 0); }
  // The bit shown in `column`, or -1 for the name and value columns and columns outside.
  int32_t BitAt(int32_t column) const noexcept;
  // The column of `bit` (0..7), or -1.
  int32_t ColumnOf(int32_t bit) const noexcept;
  bool IsName(int32_t column) const noexcept { return Names && column == 0; }
  bool IsValue(int32_t column) const noexcept { return Values && column == Count() - 1; }
  // The column's heading: "Register", the bit number, or "Value".
  std::string HeaderText(int32_t column) const;
};
