// What the register windows' forms share (namespace mcpic_forms): the register map with the
// hint panel below it, and the bit properties of a map row given as mcpic_registers::TRowBits.
//
// Header only. User-interface thread only.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cstdint>

#include "host/components/register_map.h"
#include "plugins/mcpic/mcpic_texts.h"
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

// The row below the fields of the windows that can put the controller into configuration mode:
// `ConfigModeBox` on the left, `ReadBtn` and `WriteBtn` on the right, wired to the window's
// ConfigModeBoxClick (the box's clicked signal, which a check set in code never raises),
// ReadBtnClick and WriteBtnClick.
struct TCommandRow {
  QCheckBox* ConfigModeBox;
  QPushButton* ReadBtn;
  QPushButton* WriteBtn;
  QHBoxLayout* Layout;
};

template <class W>
TCommandRow NewCommandRow(W* window) {
  using Utils::Forms::Captioned;
  using Utils::Forms::NewButton;
  using Utils::Forms::Q;
  TCommandRow row{Captioned(new QCheckBox(Q(mcpic_texts::kConfigModeCaption), window), "ConfigModeBox"),
                  NewButton(window, mcpic_texts::kReadCaption, "ReadBtn"),
                  NewButton(window, mcpic_texts::kWriteCaption, "WriteBtn"), new QHBoxLayout};
  QObject::connect(row.ConfigModeBox, &QCheckBox::clicked, window, [window] { window->ConfigModeBoxClick(); });
  QObject::connect(row.ReadBtn, &QPushButton::clicked, window, [window] { window->ReadBtnClick(); });
  QObject::connect(row.WriteBtn, &QPushButton::clicked, window, [window] { window->WriteBtnClick(); });
  row.Layout->addWidget(row.ConfigModeBox);
  row.Layout->addStretch(1);
  row.Layout->addWidget(row.ReadBtn);
  row.Layout->addWidget(row.WriteBtn);
  return row;
}

}  // namespace mcpic_forms
