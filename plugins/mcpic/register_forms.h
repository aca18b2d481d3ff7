// What the register windows' forms share (namespace mcpic_forms): the register map with the
// hint panel below it, and the bit properties of a map row given as mcpic_registers::TRowBits.
//
// Header only. User-interface thread only.
#pragma once

#include <QFrame>
#include <QLabel>

#include <cstdint>

#include "host/components/register_map.h"
#include "plugins/mcpic/register_fields.h"
#include "util/form_helpers.h"

namespace mcpic_forms {

// `RegisterMap1` with `rows` rows, register names and values shown, bits inverted by a double
// click. The map keeps every row and column in sight, so its window never gets smaller.
inline TRegisterMap* NewRegisterMap(QWidget* parent, int32_t rows) {
  auto* map = Utils::Forms::Named(new TRegisterMap(parent), "RegisterMap1");
  map->SetOptions({grRegisterNames, grRegisterValues, grInvertOnDoubleclick});
  map->SetRowCount(rows);
  return map;
}

// `HintPanel`, the sunken panel that shows the hint of a map bit. One line high even while
// empty, so that a hint never moves the controls below it.
inline QLabel* NewHintPanel(QWidget* parent) {
  auto* panel = Utils::Forms::Named(new QLabel(parent), "HintPanel");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setMinimumHeight(panel->fontMetrics().height() + 2 * panel->frameWidth() + 4);
  return panel;
}

// Gives the bits of `row` the properties of `bits`, in the order TRowBits documents.
inline void SetRowBits(TRegisterMap& map, int32_t row, const mcpic_registers::TRowBits& bits) {
  map.SetReadWriteRegisterBits(row, bits.ReadWrite);
  map.SetReadOnlyRegisterBits(row, bits.ReadOnly);
  map.SetUndefinedRegisterBits(row, bits.Undefined);
}

}  // namespace mcpic_forms
