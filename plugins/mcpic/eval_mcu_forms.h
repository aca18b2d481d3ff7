// What the three evaluation MCU windows share of their forms: the "LEDs" group with its eight
// LED buttons, the meters, the nodes' buttons and the "Module Status" group, and posting the
// frames a control sends.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/kernel/core/message.h"

class QGroupBox;
class QLabel;
class QWidget;
class TAnalogMeter;
class TLEDButton;
class TMessagePort;
class TOvalButton;

namespace eval_mcu_forms {

// The group "LEDs": LEDButton0 .. LEDButton7, LED 7 on the left as bit 7 of the pattern is.
struct TLedGroup {
  QGroupBox* Group = nullptr;
  std::array<TLEDButton*, 8> Buttons{};

  // The pattern the buttons show: bit i = LEDButton i.
  uint8_t Pattern() const;
  // Shows `pattern`; only buttons whose state changes are touched.
  void Show(uint8_t pattern) const;
};
TLedGroup NewLedGroup(QWidget* parent);

// A meter `name` with its caption and maximum.
TAnalogMeter* NewMeter(QWidget* parent, const char* name, const char* caption, int32_t maximum);

// A disabled oval button `name` captioned with its name: it shows a node's button.
TOvalButton* NewNodeButton(QWidget* parent, const char* name);

// The group "Module Status": "Comm Mode:" CommModeLabel and "Action Mode:" ActionModeLabel,
// both empty.
struct TModuleStatus {
  QGroupBox* Group = nullptr;
  QLabel* CommModeLabel = nullptr;
  QLabel* ActionModeLabel = nullptr;
};
TModuleStatus NewModuleStatus(QWidget* parent);

// Posts each frame on `port` as a new kernel frame and releases it.
void PostFrames(TMessagePort& port, const std::vector<TCANMessage>& frames);

}  // namespace eval_mcu_forms
