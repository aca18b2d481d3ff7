/*
 * Builds the widgets the evaluation MCU windows share and converts between those widgets and raw
 * values. TLedGroup keeps its eight LED buttons indexed by bit number, so Pattern and Show turn a
 * byte into button states and back. NewLedGroup must fill every slot before either is called,
 * because both dereference all eight buttons. The other factories each create a named widget under
 * its parent and set it up, and PostFrames wraps each CAN record as a kernel message and posts it
 * on a port.
 */
#include "plugins/mcpic/eval_mcu_forms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "host/components/analog_meter.h"
#include "host/components/led_button.h"
#include "host/components/oval_button.h"
#include "host/kernel/core/message_port.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "util/form_helpers.h"

namespace eval_mcu_forms {

using namespace mcpic_texts;
using Utils::Forms::Named;
using Utils::Forms::Q;

// Bit i is set when button i is on; with buttons 0 and 3 on, the pattern is 0x09.
uint8_t TLedGroup::Pattern() const {
  uint8_t pattern = 0;
  for (int i = 0; i < 8; ++i)
    if (Buttons[static_cast<std::size_t>(i)]->On()) pattern = static_cast<uint8_t>(pattern | (1u << i));
  return pattern;
}

void TLedGroup::Show(uint8_t pattern) const {
  for (int i = 0; i < 8; ++i) {
    const bool on = (pattern & (1u << i)) != 0;
    TLEDButton* button = Buttons[static_cast<std::size_t>(i)];
    if (button->On() != on) button->SetOn(on);
  }
}

TLedGroup NewLedGroup(QWidget* parent) {
  TLedGroup leds;
  leds.Group = Named(new QGroupBox(Q(kLedsGroupCaption), parent), "LEDsGroup");
  auto* layout = new QHBoxLayout(leds.Group);
  // Counting down adds LED 7 to the layout first, so it sits leftmost, while storing each button
  // at index i keeps Buttons[i] tied to bit i.
  for (int i = 7; i >= 0; --i) {
    const std::string name = "LEDButton" + std::to_string(i);
    auto* button = Named(new TLEDButton(leds.Group), name.c_str());
    button->SetCaption(std::to_string(i));
    button->setAccessibleName(Q(kLedAccessibleName) + QString::number(i));
    leds.Buttons[static_cast<std::size_t>(i)] = button;
    layout->addWidget(button);
  }
  return leds;
}

TAnalogMeter* NewMeter(QWidget* parent, const char* name, const char* caption, int32_t maximum) {
  auto* meter = Named(new TAnalogMeter(parent), name);
  meter->SetCaption(caption);
  meter->SetMaximum(maximum);
  return meter;
}

TOvalButton* NewNodeButton(QWidget* parent, const char* name) {
  auto* button = Named(new TOvalButton(parent), name);
  button->SetCaption(name);
  button->setEnabled(false);
  return button;
}

TModuleStatus NewModuleStatus(QWidget* parent) {
  TModuleStatus status;
  status.Group = Named(new QGroupBox(Q(kModuleStatusCaption), parent), "ModuleStatusGroup");
  auto* grid = new QGridLayout(status.Group);
  status.CommModeLabel = Named(new QLabel(status.Group), "CommModeLabel");
  status.ActionModeLabel = Named(new QLabel(status.Group), "ActionModeLabel");
  auto* comm = Named(new QLabel(Q(kCommModeCaption), status.Group), "CommModeCaption");
  auto* action = Named(new QLabel(Q(kActionModeCaption), status.Group), "ActionModeCaption");
  comm->setBuddy(status.CommModeLabel);
  action->setBuddy(status.ActionModeLabel);
  grid->addWidget(comm, 0, 0);
  grid->addWidget(status.CommModeLabel, 0, 1);
  grid->addWidget(action, 1, 0);
  grid->addWidget(status.ActionModeLabel, 1, 1);
  // Only column 1 takes spare width, so the mode texts can grow while the captions keep their
  // width.
  grid->setColumnStretch(1, 1);
  // The longest mode text decides the width, so that no mode is ever cut.
  status.CommModeLabel->setMinimumWidth(
      status.CommModeLabel->fontMetrics().horizontalAdvance(Q(mcpic_evalmcu::kCommModeTexts[2])));
  return status;
}

void PostFrames(TMessagePort& port, const std::vector<TCANMessage>& frames) {
  for (const TCANMessage& frame : frames) {
    // The loop holds no reference: each message is released right after posting it, and an empty
    // vector posts nothing.
    TKFCanMessage* msg = TKFCanMessage::Create(frame);
    port.PostMessage(msg);
    msg->Release();
  }
}

}  // namespace eval_mcu_forms
