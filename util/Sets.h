// TSet: a small set of an enumeration, bit i standing for the enumerator of ordinal i.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace Utils {

// Each ordinal of E must lie in 0..31 to fit the 32-bit mask.
template <typename E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FMask |= Bit(e);
  }
  // Bits are taken unchecked, and bits that no enumerator has still count in operator==.
  static constexpr TSet FromMask(uint32_t mask) {
    TSet s;
    s.FMask = mask;
    return s;
  }

  constexpr bool Contains(E e) const { return (FMask & Bit(e)) != 0; }
  constexpr bool Empty() const { return FMask == 0; }
  constexpr uint32_t Mask() const { return FMask; }
  constexpr explicit operator uint32_t() const { return FMask; }

  constexpr TSet& operator+=(E e) { FMask |= Bit(e); return *this; }
  constexpr TSet& operator-=(E e) { FMask &= ~Bit(e); return *this; }
  // + is union, - difference and * intersection: masks 0b011 and 0b110 give 0b111, 0b001 and
  // 0b010.
  constexpr TSet operator+(TSet o) const { return FromMask(FMask | o.FMask); }
  constexpr TSet operator-(TSet o) const { return FromMask(FMask & ~o.FMask); }
  constexpr TSet operator*(TSet o) const { return FromMask(FMask & o.FMask); }
  constexpr bool operator==(const TSet&) const = default;

private:
  // Ordinal 2 gives mask 4.
  static constexpr uint32_t Bit(E e) { return uint32_t{1} << static_cast<unsigned>(e); }
  uint32_t FMask = 0;
};

}  // namespace Utils
