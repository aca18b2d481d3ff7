// The status window: its form and design texts, what a register image shows and that nothing
// else changes it, what its buttons send, its labels for screen readers, and a layout that
// never cuts a text off.
#include "plugins/mcpic/mcpic_status.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugins/mcpic/window_fixture.h"

using namespace Cvmcpic_base;
using namespace mcpic_status;

namespace {

// Board commands as posted: type and the first two data bytes.
struct TSent {
  // The defaulted operator== lets whole lists of commands be compared in one expectation.
  int Type;
  uint8_t Data0, Data1;
  friend bool operator==(const TSent&, const TSent&) = default;
};

class TStatusWindowTest : public CvTest::TMCPicOneWindowTest<TMCPicStatusWindow> {
protected:
  void SetUp() override {
    // Set before the base SetUp builds the window, so the first test can see that creating the
    // form clears it.
    mcpicModule->SetCanInitExit(true);
    TMCPicOneWindowTest::SetUp();
  }

  // A register image with the four status registers.
  static TMCPicDataMsg* Image(uint8_t canstat, uint8_t comstat, uint8_t rxerr, uint8_t txerr,
                              TMCPicMessageType type = mcpReadAllRegisters) {
    // Each argument lands at its register's offset, e.g. canstat at 0x6E and txerr at 0x76; a type
    // other than mcpReadAllRegisters makes a reply the window must ignore.
    TMCPicDataMsg* msg = TMCPicDataMsg::Create(type);
    msg->Data[0x6E] = canstat;
    msg->Data[0x74] = comstat;
    msg->Data[0x75] = rxerr;
    msg->Data[0x76] = txerr;
    return msg;
  }

  std::string Text(const char* label) { return Child<QLabel>(label)->text().toStdString(); }
  // The seven labels a refresh writes, in the order value CANSTAT, meaning, Tx, Rx, COMSTAT
  // value, COMSTAT texts.
  std::vector<std::string> Shown() {
    // Tx comes before Rx here while Image takes rxerr before txerr, which the refresh test's
    // message relies on.
    return {Text("CANstatVal"), Text("CanStatText"), Text("TxErrVal"),    Text("RxErrVal"),
            Text("ComstatVal"), Text("ComstatText1"), Text("ComstatText2")};
  }
  std::vector<TSent> Commands() const {
    std::vector<TSent> commands;
    // Only type and the first two data bytes are kept, so other bytes of a posted message never
    // affect comparisons.
    for (const TMCPicDataFields& sent : Sent) commands.push_back({sent.MsgType, sent.Data[0], sent.Data[1]});
    return commands;
  }
};

}  // namespace

TEST_F(TStatusWindowTest, FormShowsItsColumnsRowsButtonsAndDesignTexts) {
  EXPECT_EQ(FWindow->windowTitle(), "MCP2510 Status");
  EXPECT_FALSE(mcpicModule->GetCanInitExit()) << "the form's creation clears CanInitExit";
  for (const char* header : {"RegisterHeader", "ValueHeader", "MeaningHeader"})
    EXPECT_TRUE(Child<QLabel>(header)->font().bold()) << header;
  EXPECT_EQ(Text("RegisterHeader") + "|" + Text("ValueHeader") + "|" + Text("MeaningHeader"), "Register|Value|Meaning");
  // Before any image arrives the value and meaning labels hold their design-time texts.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"3a", "CanStatText", "3a", "3a", "3a", "ComstatText1", "ComstatText2"}));

  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"RxOvr0", "Clear RXB&0OVFL"}, {"ReadBtn", "&Read"}, {"RxOvr1", "Clear RXB&1OVFL"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Child<QPushButton>(b.name)->text().toStdString(), b.caption);
  }

  // A screen reader reads each value label's text and knows its row from the row label.
  Deliver(Image(0x80, 0xC0, 0x05, 0xFF));
  // Each value label's accessible name is its shown text and its description is its object name.
  const struct {
    const char* value;
    const char* row;
    const char* name;
  } rows[] = {
      {"CANstatVal", "CANSTAT", "$80 (128)"},
      {"TxErrVal", "Tx Error", "$FF (255)"},
      {"RxErrVal", "Rx Error", "$05 (5)"},
      {"ComstatVal", "COMSTAT", "$C0 (192)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    QAccessibleInterface* value = QAccessible::queryAccessibleInterface(Child<QLabel>(r.value));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(QAccessible::Name).toStdString(), r.name);
    EXPECT_EQ(value->text(QAccessible::Description).toStdString(), r.value);
    std::vector<std::string> labelledBy;
    // Exactly one Label relation is expected, naming the row label.
    for (const auto& [other, relation] : value->relations(QAccessible::Label))
      labelledBy.push_back(other->text(QAccessible::Name).toStdString());
    EXPECT_EQ(labelledBy, (std::vector<std::string>{r.row}));
  }
}

TEST_F(TStatusWindowTest, RegisterImageRefreshesEveryLabelAndNothingElseDoes) {
  // Traced: canstat 0x0C shows "$0C (12)", two uppercase hex digits then the decimal, and txerr
  // 0x80 shows "$80 (128)".
  Deliver(Image(0x0C, 0x15, 0x7F, 0x80));
  const std::vector<std::string> refreshed = {"$0C (12)",  "NormalMode, RXB0 Interrupt", "$80 (128)",    "$7F (127)",
                                              "$15 (21)", "TXBP ",                      "TXWARN EWARN "};
  EXPECT_EQ(Shown(), refreshed) << "Tx from TXERRCNT (0x76), Rx from RXERRCNT (0x75)";

  const struct {
    const char* name;
    const TKFMessage* msg;
  } ignored[] = {
      {"buffer reply", Image(0xE1, 0xC0, 1, 2, mcpReadBuffer)},
      {"error register reply", Image(0xE1, 0xC0, 1, 2, mcpReadErrorRegister)},
      {"overrun request", Image(0xE1, 0xC0, 1, 2, mcpClearOverrun)},
      {"CAN frame", TKFCanMessage::Create()},
      {"plain message", TKFMessage::Create()},
  };
  // Each entry is either a data message of another type or not a data message at all, so the
  // labels must keep the previous refresh.
  for (const auto& c : ignored) {
    SCOPED_TRACE(c.name);
    Deliver(c.msg);
    EXPECT_EQ(Shown(), refreshed);
  }
  // The window must release even the messages it ignores for the live count to match.
  EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "ignored messages are released too";

  // Every refresh rewrites all labels: flags that went away leave empty texts.
  Deliver(Image(0xE1, 0x00, 0x00, 0x00));
  // COMSTAT 0 sets no flag, so both COMSTAT texts become empty rather than keeping "TXBP " and
  // "TXWARN EWARN ".
  EXPECT_EQ(Shown(), (std::vector<std::string>{"$E1 (225)", "ConfigMode, No interrupt", "$00 (0)", "$00 (0)",
                                               "$00 (0)", "", ""}));
  EXPECT_TRUE(Sent.empty()) << "a refresh asks the board for nothing";
}

TEST_F(TStatusWindowTest, ButtonsSendReadAndClearOverrunForOneBufferEach) {
  // RxOvr0 and RxOvr1 each pick one buffer by setting the first or the second data byte to 1.
  const struct {
    const char* button;
    TSent sent;
  } cases[] = {
      {"ReadBtn", {mcpReadAllRegisters, 0, 0}},
      {"RxOvr0", {mcpClearOverrun, 1, 0}},
      {"RxOvr1", {mcpClearOverrun, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Cleared per case so each click is checked to send exactly one command of its own.
    Sent.clear();
    QTest::mouseClick(Child<QPushButton>(c.button), Qt::LeftButton);
    // The click only posts; dispatching moves the command into Sent before it is read.
    DispatchPendingQueues();
    EXPECT_EQ(Commands(), (std::vector<TSent>{c.sent}));
  }
}

// At its smallest the window holds every text any register value gives, without growing.
TEST_F(TStatusWindowTest, NoTextIsCutOffAndTheWindowKeepsItsSize) {
  // Shrinking to 1x1 before showing leaves the window at the smallest size its layout allows,
  // which becomes the reference size.
  FWindow->resize(1, 1);
  FWindow->show();
  QCoreApplication::processEvents();
  const QSize size = FWindow->size();
  // All 256 byte values are fed into all four registers at once, covering every text a single
  // value can give.
  for (int v = 0; v <= 0xFF; ++v) {
    const auto value = static_cast<uint8_t>(v);
    Deliver(Image(value, value, value, value));
    // Events are processed so label geometry follows the new texts before widths are measured.
    QCoreApplication::processEvents();
    // ASSERT stops at the first cut-off value instead of reporting the same label up to 256 times.
    for (QLabel* label : FWindow->findChildren<QLabel*>())
      ASSERT_GE(label->width(), label->sizeHint().width())
          << label->objectName().toStdString() << " cut off at " << v << ": " << label->text().toStdString();
    ASSERT_EQ(FWindow->size(), size) << "at " << v;
  }
  // Buttons are checked once, after the last value has been shown.
  for (QPushButton* button : FWindow->findChildren<QPushButton*>())
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
}
