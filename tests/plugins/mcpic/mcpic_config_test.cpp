// The configuration and physical-layer windows: what their buttons send, the refresh from a
// register image, the drop-down and the CANCON row, the configuration-mode box, the edits and
// the map following each other, the bit hints; and both windows with the board link against the
// simulated board.
#include "plugins/mcpic/mcpic_config.h"
#include "plugins/mcpic/mcpic_phys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/components/int_edit.h"
#include "host/components/register_map.h"
#include "host/components/updown.h"
#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/config_registers.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "tests/plugins/mcpic/window_fixture.h"
#include "util/clock.h"

using namespace Cvmcpic_base;
using mcpic_config::TMCPicConfigWindow;
using mcpic_phys::TMCPicPhysicalWindow;

namespace {

// A board command as posted: its type, its data and the indexes set in its mask.
struct TSent {
  // Type is the posted message type, Data the whole register image copied from the message, and
  // Mask the image indexes the message's mask contains, in ascending order.
  int Type;
  TRegisterImage Data;
  std::vector<int> Mask;
};

// Register image bytes by image index; the others are zero.
using TBytes = std::vector<std::pair<int, uint8_t>>;

// Zero-fills a whole image and sets the listed bytes. Comparing against it means every byte a sent
// command does not list must be zero.
TRegisterImage ImageOf(const TBytes& bytes) {
  TRegisterImage image{};
  for (const auto& [index, value] : bytes) image[index] = value;
  return image;
}

// 16 MHz. The expected bit-rate texts are computed from it through BitRateText, so they change
// with it.
constexpr uint32_t kClock = 16000000;
// The order matters: Edits() returns values in this order, and the six TBitTimingFields arguments
// are built from them positionally.
const char* const kEditNames[] = {"BRP", "SJW", "PropSeg", "PhaseSeg1", "Samples", "PhaseSeg2"};

class TRegisterWindowsTest : public CvTest::TMCPicWindowTest {
protected:
  void SetUp() override {
    // In every test both windows take broadcasts from FToWindows and send their commands into
    // FCommands, whose handler records each board command in Sent. Every message is released,
    // board command or not.
    TMCPicWindowTest::SetUp();
    mcpicModule->SetClockFrequency(kClock);
    FCommands.SetHandler([this](const TKFMessage* msg) {
      if (const auto* d = msg->As<TMCPicDataMsg>()) {
        TSent sent{d->MsgType, {}, {}};
        std::copy(std::begin(d->Data), std::end(d->Data), sent.Data.begin());
        for (int i = 0; i < kRegisterImageSize; ++i)
          if (d->Mask.Contains(i)) sent.Mask.push_back(i);
        Sent.push_back(sent);
      }
      msg->Release();
    });
    for (TMCPicBaseWindow* window : Windows()) {
      FToWindows.Connect(window->GetInports(0));
      window->GetOutports(0)->Connect(&FCommands);
    }
  }
  void TearDown() override {
    // Both windows are destroyed before the base class's TearDown runs.
    Config.reset();
    Physical.reset();
    TMCPicWindowTest::TearDown();
  }

  // Delivers a register image broadcast (or a message of `type`) to both windows as the board
  // link's out-port would.
  void Deliver(const TBytes& bytes, TMCPicMessageType type = mcpReadAllRegisters) {
    TMCPicDataMsg* msg = TMCPicDataMsg::Create(type);
    for (const auto& [index, value] : bytes) msg->Data[index] = value;
    Deliver(msg);
  }
  void Deliver(const TKFMessage* msg) {
    // Posts, drops the test's reference and drains the queues, so both windows have handled the
    // message when Deliver returns.
    FToWindows.PostMessage(msg);
    msg->Release();
    DispatchPendingQueues();
  }

  std::array<TMCPicBaseWindow*, 2> Windows() { return {Config.get(), Physical.get()}; }
  template <class W>
  static W* Child(QWidget* window, const char* name) {
    W* child = window->findChild<W*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  TRegisterMap* Map(QWidget* window) { return Child<TRegisterMap>(window, "RegisterMap1"); }
  std::vector<int> Rows(QWidget* window) {
    std::vector<int> rows;
    // One register value per map row, top to bottom.
    for (int row = 0; row < Map(window)->GetRowCount(); ++row) rows.push_back(Map(window)->GetRegister(row));
    return rows;
  }
  std::vector<int> Edits() {
    std::vector<int> values;
    for (const char* name : kEditNames) values.push_back(Child<TIntEdit>(Physical.get(), name)->Value());
    return values;
  }
  std::string Mode() { return Child<QComboBox>(Config.get(), "OperationMode")->currentText().toStdString(); }
  std::string BitRateLabel() { return Child<QLabel>(Physical.get(), "BitRate")->text().toStdString(); }
  QCheckBox* Box() { return Child<QCheckBox>(Physical.get(), "ConfigModeBox"); }
  void Click(QWidget* window, const char* button) {
    QTest::mouseClick(Child<QPushButton>(window, button), Qt::LeftButton);
    DispatchPendingQueues();
  }

  // The user's double click on a bit of a window's map (the window is shown).
  void Invert(QWidget* window, int row, int bit) {
    TRegisterMap* map = Map(window);
    // A double click at the centre of the bit's cell inverts that bit, since both maps carry
    // grInvertOnDoubleclick.
    QTest::mouseDClick(map->viewport(), Qt::LeftButton, Qt::NoModifier, map->BitCellRect(row, bit).center());
  }
  // The pointer moving onto a bit of a window's map (the window is shown).
  void Hover(QWidget* window, int row, int bit) {
    TRegisterMap* map = Map(window);
    const QPoint at = map->BitCellRect(row, bit).center();
    // A plain move with no button held, sent straight to the viewport so the hint updates without
    // a real pointer.
    QMouseEvent move(QEvent::MouseMove, at, map->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(map->viewport(), &move);
  }
  // The user's choice of drop-down item `item` with the keyboard.
  void ChooseMode(int item) {
    auto* combo = Child<QComboBox>(Config.get(), "OperationMode");
    // Home selects item 0 and each Down moves one item, so the change arrives through the keyboard
    // as the user's own.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < item; ++i) QTest::keyClick(combo, Qt::Key_Down);
  }
  // The user typing `value` into an edit and pressing Return.
  void Type(const char* edit, int value) {
    auto* e = Child<TIntEdit>(Physical.get(), edit);
    e->selectAll();
    // Types in hex when the edits' global base is 0, otherwise in decimal. Return commits the
    // text.
    QTest::keyClicks(e, QString::number(value, TIntEdit::GlobalBase() == 0 ? 16 : 10));
    QTest::keyClick(e, Qt::Key_Return);
  }
  // Shows the physical-layer window and makes it the active window, so that its controls can
  // have the input focus.
  bool ActivatePhysical() {
    Physical->show();
    QApplication::setActiveWindow(Physical.get());
    Physical->activateWindow();
    // False where the platform does not activate windows; tests that need the focus then skip.
    return QTest::qWaitForWindowActive(Physical.get());
  }
  // Whether the physical-layer window lets the bit timing be edited, as each control shows it;
  // a control that disagrees with the first fails the test.
  bool EditingAllowed() {
    // The Write button's state is the reference. Every edit's enabled state and palette, its
    // up-down, and the map's read-only bits must agree with it.
    const bool editing = Child<QPushButton>(Physical.get(), "WriteBtn")->isEnabled();
    const QPalette application = QApplication::palette(Child<TIntEdit>(Physical.get(), "BRP"));
    for (const char* name : kEditNames) {
      SCOPED_TRACE(name);
      auto* edit = Child<TIntEdit>(Physical.get(), name);
      EXPECT_EQ(edit->isEnabled(), editing);
      EXPECT_EQ(edit->palette().color(QPalette::Base),
                application.color(editing ? QPalette::Base : QPalette::Button));
      EXPECT_EQ(Child<TUpDown>(Physical.get(), (std::string(name) + "UpDown").c_str())->isEnabled(), editing);
    }
    TRegisterMap* map = Map(Physical.get());
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(row);
      // Row 2 (BRGCON3) has the undefined bits 0xB8. With editing off every defined bit is
      // read-only: 0xFF & ~0xB8 = 0x47 for that row, 0xFF for rows 0 and 1.
      const int undefined = row == 2 ? 0xB8 : 0x00;
      EXPECT_EQ(map->GetUndefinedRegisterBits(row), undefined);
      EXPECT_EQ(map->GetReadOnlyRegisterBits(row), editing ? 0x00 : 0xFF & ~undefined);
    }
    return editing;
  }

  std::unique_ptr<TMCPicConfigWindow> Config = std::make_unique<TMCPicConfigWindow>(nullptr);
  std::unique_ptr<TMCPicPhysicalWindow> Physical = std::make_unique<TMCPicPhysicalWindow>(nullptr);
  // Feeds both windows' in-port 0, as the board link's out-port would.
  TMessagePort FToWindows;
  // Connected to both windows' command out-ports; its handler fills Sent.
  TMessageQueue FCommands{nullptr, 0};
  std::vector<TSent> Sent;
};

}  // namespace

// ---- Both windows ---------------------------------------------------------------------------

TEST_F(TRegisterWindowsTest, FormsNameTheirRowsAndControls) {
  EXPECT_EQ(Config->windowTitle(), "MCP2510 Configuration");
  EXPECT_EQ(Physical->windowTitle(), "MCP2510 Physical Layer");
  const struct {
    const char* name;
    QWidget* window;
    std::vector<std::string> rows;
    std::vector<int> undefined;
  } maps[] = {
      {"configuration", Config.get(), {"CANCON", "CIOCON", "PIE3", "PIR3", "IPR3"}, {0x01, 0x0F, 0, 0, 0}},
      {"physical layer", Physical.get(), {"BRGCON1", "BRGCON2", "BRGCON3"}, {0, 0, 0xB8}},
  };
  for (const auto& m : maps) {
    SCOPED_TRACE(m.name);
    TRegisterMap* map = Map(m.window);
    EXPECT_TRUE(map->GetOptions().Contains(grInvertOnDoubleclick));
    EXPECT_TRUE(map->GetOptions().Contains(grRegisterNames) && map->GetOptions().Contains(grRegisterValues));
    std::vector<std::string> rows;
    std::vector<int> undefined;
    for (int row = 0; row < map->GetRowCount(); ++row) {
      rows.push_back(map->GetRegisterName(row));
      undefined.push_back(map->GetUndefinedRegisterBits(row));
    }
    EXPECT_EQ(rows, m.rows);
    EXPECT_EQ(undefined, m.undefined);
    EXPECT_EQ(Child<QLabel>(m.window, "HintPanel")->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(Child<QPushButton>(m.window, "ReadBtn")->text(), "&Read");
    EXPECT_EQ(Child<QPushButton>(m.window, "WriteBtn")->text(), "&Write");
  }

  auto* mode = Child<QComboBox>(Config.get(), "OperationMode");
  QStringList items;
  for (int i = 0; i < mode->count(); ++i) items << mode->itemText(i);
  EXPECT_EQ(items, (QStringList{"Normal", "Disable", "Loopback", "Listen Only", "Configuration"}));
  EXPECT_EQ(Mode(), "Normal");
  EXPECT_EQ(Child<QLabel>(Config.get(), "OperationModeLabel")->text(), "&Operation Mode");
  EXPECT_EQ(Child<QLabel>(Config.get(), "OperationModeLabel")->buddy(), mode);

  const struct {
    const char* name;
    const char* label;
    int min, max, step;
  } edits[] = {
      {"BRP", "&Prescaler:", 1, 64, 1},    {"SJW", "S&JW:", 1, 4, 1},
      {"PropSeg", "Prop.Se&g:", 1, 8, 1},  {"PhaseSeg1", "Phase Seg &1", 1, 8, 1},
      {"Samples", "&Samples:", 1, 3, 2},   {"PhaseSeg2", "Phase Seg &2", 1, 8, 1},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    auto* edit = Child<TIntEdit>(Physical.get(), e.name);
    auto* upDown = Child<TUpDown>(Physical.get(), (std::string(e.name) + "UpDown").c_str());
    auto* label = Child<QLabel>(Physical.get(), (std::string(e.name) + "Label").c_str());
    EXPECT_EQ(edit->Value(), 1);
    EXPECT_EQ(std::make_pair(edit->Minimum(), edit->Maximum()), std::make_pair(e.min, e.max));
    EXPECT_EQ(upDown->GetAssociate(), edit);
    EXPECT_EQ(std::make_pair(upDown->GetMin(), upDown->GetMax()), std::make_pair(e.min, e.max));
    EXPECT_EQ(upDown->GetIncrement(), e.step);
    EXPECT_FALSE(upDown->GetWrap());
    EXPECT_EQ(label->text().toStdString(), e.label);
    EXPECT_EQ(label->buddy(), edit);
  }
  EXPECT_EQ(Box()->text(), "&Configuration Mode");
  EXPECT_FALSE(Box()->isChecked());
  // The box holds the focus from the start, which the click tests rely on.
  EXPECT_EQ(Physical->focusWidget(), Box()) << "the form's active control";
  EXPECT_EQ(BitRateLabel(), "xxx");
  EXPECT_FALSE(EditingAllowed()) << "outside configuration mode until the controller is seen in it";
  EXPECT_EQ(Rows(Physical.get()), (std::vector<int>{0, 0, 0}));
  // Neither creating nor laying out a window posts a command.
  EXPECT_TRUE(Sent.empty()) << "neither window reads the board by itself";
}

TEST_F(TRegisterWindowsTest, ButtonsSendTheirCommands) {
  // The board's image; then the user changes a bit in each map.
  Deliver({{0x6E, 0x80}, {0x6F, 0x85}, {0x70, 0x41}, {0x71, 0xBF}, {0x72, 0x47}, {0x73, 0x30},
           {0x74, 0x99}, {0x77, 0x11}, {0x78, 0x22}, {0x79, 0x33}});
  Config->show();
  Physical->show();
  Invert(Config.get(), 3, 7);    // PIR3 0x22 -> 0xA2
  Invert(Physical.get(), 0, 1);  // BRGCON1 0x41 -> 0x43
  // Inverting a bit changes only the map; nothing is posted until a button is clicked.
  ASSERT_TRUE(Sent.empty());

  // The configuration Write puts its five rows at their own image indexes (0x6F, 0x73, 0x77-0x79)
  // and masks exactly those. The physical Write carries BRGCON1..3 at indexes 0-2 under
  // mcpWriteBitRate with an empty mask. Both take the map's current bytes, edited bits included.
  const struct {
    const char* name;
    QWidget* window;
    const char* button;
    int type;
    TBytes data;
    std::vector<int> mask;
  } cases[] = {
      {"configuration Read", Config.get(), "ReadBtn", mcpReadAllRegisters, {}, {}},
      {"configuration Write: the five rows as the map shows them",
       Config.get(),
       "WriteBtn",
       mcpWriteAllRegisters,
       {{0x6F, 0x85}, {0x73, 0x30}, {0x77, 0x11}, {0x78, 0xA2}, {0x79, 0x33}},
       {0x6F, 0x73, 0x77, 0x78, 0x79}},
      {"physical Read", Physical.get(), "ReadBtn", mcpReadAllRegisters, {}, {}},
      {"physical Write: BRGCON1..3 as the map shows them, SEG2PHTS and WAKFIL included",
       Physical.get(),
       "WriteBtn",
       mcpWriteBitRate,
       {{0, 0x43}, {1, 0xBF}, {2, 0x47}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent is cleared for each case, so each button must post exactly one command.
    Sent.clear();
    Click(c.window, c.button);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Type, c.type);
    EXPECT_EQ(Sent[0].Data, ImageOf(c.data));
    EXPECT_EQ(Sent[0].Mask, c.mask);
  }
}

TEST_F(TRegisterWindowsTest, HintPanelNamesTheBitUnderThePointer) {
  Config->show();
  Physical->show();
  // Bit 0 of CANCON and bit 4 of BRGCON3 are undefined bits (0x01 and 0xB8 in the map rows), so
  // pointing at them empties the hint.
  const struct {
    QWidget* window;
    int row, bit;
    const char* hint;
  } cases[] = {
      {Config.get(), 1, 5, "ENDRHI: Enable Driver High"},
      {Config.get(), 0, 0, ""},
      {Config.get(), 0, 7, "REQOP2: Request Operation Mode bit 2"},
      {Config.get(), 4, 0, "RXB0IP: CAN Rx Buffer 0 IntPrior"},
      {Physical.get(), 1, 7, "SEG2PHTS"},
      {Physical.get(), 2, 4, ""},
      {Physical.get(), 1, 4, "SEG2PH1"},
      {Physical.get(), 2, 6, "WAKFIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.bit));
    Hover(c.window, c.row, c.bit);
    EXPECT_EQ(Child<QLabel>(c.window, "HintPanel")->text().toStdString(), c.hint);
  }
  EXPECT_TRUE(Sent.empty());
}

// At their smallest both windows show every row, the longest hint and bit-rate text and every
// caption uncut.
TEST_F(TRegisterWindowsTest, NothingIsCutOffAtTheSmallestSize) {
  // A clock near the top of the uint32_t range widens the bit-rate figure. 0x80 at 0x6E is
  // configuration mode.
  mcpicModule->SetClockFrequency(4294967000u);
  Deliver({{0x6E, 0x80}});
  for (QWidget* window : Windows()) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    // Asking for 1x1 is less than anything fits. The window must still keep every map row and each
    // label, button and combo box at least at its size hint.
    window->resize(1, 1);
    window->show();
    Child<QLabel>(window, "HintPanel")->setText(window == Config.get() ? "CANCAP: CAN Message Receive Capture Enable"
                                                                       : "SEG2PHTS");
    QCoreApplication::processEvents();
    TRegisterMap* map = Map(window);
    EXPECT_GE(map->height(), map->sizeHint().height()) << "every row in sight";
    // Only direct children that are labels, buttons or combo boxes are measured.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (qobject_cast<QLabel*>(child) == nullptr && qobject_cast<QAbstractButton*>(child) == nullptr &&
          qobject_cast<QComboBox*>(child) == nullptr)
        continue;
      EXPECT_GE(child->width(), child->sizeHint().width()) << child->objectName().toStdString();
    }
  }
}

// Anything but a register image leaves both windows as they are.
TEST_F(TRegisterWindowsTest, OnlyARegisterImageRefreshes) {
  // 0x80 at 0x6E is configuration mode, which checks the box. CANCON 0x40 has REQOP 2, shown as
  // Loopback.
  const TBytes board{{0x6E, 0x80}, {0x6F, 0x40}, {0x70, 0x05}, {0x73, 0x20}};
  Deliver(board);
  const auto config = Rows(Config.get());
  const auto physical = Rows(Physical.get());
  const std::string bitRate = BitRateLabel();
  // Every byte differs from the image above, so a refresh from any of these messages would show.
  const TBytes other{{0x6E, 0x00}, {0x6F, 0x80}, {0x70, 0x3F}, {0x73, 0xF0}};
  for (TMCPicMessageType type : {mcpReadBuffer, mcpWriteAllRegisters, mcpInitMode, mcpReadErrorRegister}) {
    SCOPED_TRACE(type);
    Deliver(other, type);
    EXPECT_EQ(Rows(Config.get()), config);
    EXPECT_EQ(Mode(), "Loopback");
    EXPECT_EQ(Rows(Physical.get()), physical);
    EXPECT_EQ(BitRateLabel(), bitRate);
    EXPECT_TRUE(Box()->isChecked());
  }
  // A CAN frame and a bare message are handled and ignored as well.
  Deliver(TKFCanMessage::Create());
  Deliver(TKFMessage::Create());
  EXPECT_EQ(Rows(Config.get()), config);
  EXPECT_TRUE(Sent.empty());
}

// ---- Configuration window -------------------------------------------------------------------

TEST_F(TRegisterWindowsTest, ConfigurationRefreshShowsTheRowsAndTheRequestedMode) {
  // The top three CANCON bits are REQOP. Values 4 through 7 all show Configuration, and the lower
  // bits (0x1E, 0x7F) never change the choice.
  const struct {
    const char* name;
    uint8_t cancon;
    const char* mode;
  } cases[] = {
      {"REQOP 0", 0x1E, "Normal"},       {"REQOP 1", 0x20, "Disable"},    {"REQOP 2", 0x40, "Loopback"},
      {"REQOP 3", 0x7F, "Listen Only"}, {"REQOP 4", 0x80, "Configuration"},
      {"REQOP 5", 0xA0, "Configuration"}, {"REQOP 7", 0xE0, "Configuration"}, {"back to 0", 0x00, "Normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // PIR3 is the complement of CANCON so the rows cannot be mixed up. 0x6E and 0x74 carry bytes
    // that must stay out of the configuration rows.
    Deliver({{0x6F, c.cancon}, {0x73, 0xF0}, {0x77, 0x01}, {0x78, static_cast<uint8_t>(c.cancon ^ 0xFF)}, {0x79, 0x7F},
             {0x6E, 0x55}, {0x74, 0x66}});
    EXPECT_EQ(Mode(), c.mode);
    // The window's own selection does not re-encode: REQOP 5 and 7 stay as the board has them.
    EXPECT_EQ(Rows(Config.get()), (std::vector<int>{c.cancon, 0xF0, 0x01, c.cancon ^ 0xFF, 0x7F}));
  }
  EXPECT_TRUE(Sent.empty());
}

TEST_F(TRegisterWindowsTest, DropDownAndCanconRowFollowTheUser) {
  Config->show();
  enum TAction { Choose, InvertBit };
  // Each step starts from the previous step's CANCON. Choosing an item rewrites only bits 7-5 and
  // keeps bits 4-0: Configuration on 0x1F gives 0x9F. Inverting a REQOP bit re-reads the
  // drop-down: bit 6 of 0x6D gives 0x2D, REQOP 1, Disable. Inverting bits 4 or 1 leaves it alone.
  const struct {
    const char* name;
    TAction action;
    int arg;  // the item chosen, or the CANCON bit inverted
    int cancon;
    const char* mode;
  } steps[] = {
      {"Configuration with CANCON 0x1F", Choose, 4, 0x9F, "Configuration"},
      {"Normal again keeps bits 0-4", Choose, 0, 0x1F, "Normal"},
      {"Listen Only", Choose, 3, 0x7F, "Listen Only"},
      {"ABAT leaves the drop-down", InvertBit, 4, 0x6F, "Listen Only"},
      {"WIN0 leaves the drop-down", InvertBit, 1, 0x6D, "Listen Only"},
      {"REQOP1 updates it", InvertBit, 6, 0x2D, "Disable"},
      {"REQOP2 updates it", InvertBit, 7, 0xAD, "Configuration"},
      {"REQOP0 within Configuration", InvertBit, 5, 0x8D, "Configuration"},
      {"Loopback from REQOP 4", Choose, 2, 0x4D, "Loopback"},
  };
  Deliver({{0x6F, 0x1F}, {0x73, 0x30}});
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.action == Choose)
      ChooseMode(s.arg);
    else
      Invert(Config.get(), 0, s.arg);
    EXPECT_EQ(Map(Config.get())->GetRegister(0), s.cancon);
    EXPECT_EQ(Mode(), s.mode);
    EXPECT_EQ(Map(Config.get())->GetRegister(1), 0x30) << "only CANCON changes";
  }
  EXPECT_TRUE(Sent.empty()) << "a new mode reaches the board with Write only";
}

// ---- Physical-layer window ------------------------------------------------------------------

TEST_F(TRegisterWindowsTest, PhysicalRefreshKeepsTheBoardsBytesAndFollowsConfigurationMode) {
  // With the focus on the box, a check set from a broadcast must still not be taken for a user
  // click.
  const bool active = ActivatePhysical();
  if (active) Box()->setFocus();
  const struct {
    const char* name;
    uint8_t canstat;
    std::array<uint8_t, 3> brgcon;
    std::vector<int> edits;
    bool editing;
  } cases[] = {
      {"configuration mode; SEG2PHTS and WAKFIL set", 0x80, {0xC5, 0xFF, 0x47}, {6, 4, 8, 8, 3, 8}, true},
      {"still in configuration mode", 0x95, {0x00, 0x40, 0x00}, {1, 1, 1, 1, 3, 1}, true},
      {"normal mode", 0x00, {0x03, 0x9A, 0x42}, {4, 1, 3, 4, 1, 3}, false},
      {"loopback mode", 0x40, {0x3F, 0x07, 0xB8}, {64, 1, 8, 1, 1, 1}, false},
      {"configuration mode again (REQOP 7)", 0xE0, {0x81, 0x12, 0x05}, {2, 3, 3, 3, 1, 6}, true},
  };
  // First case traced: 0xC5 has 11 in bits 7-6 (SJW 4) and 5 in bits 5-0 (BRP 6). 0xFF gives
  // Samples 3 from SAM, PhaseSeg1 8 and PropSeg 8. 0x47 gives PhaseSeg2 8 and sets WAKFIL, which
  // no edit shows. The box follows bits 7-5 of 0x6E: 0x80, 0x95 and 0xE0 check it, while 0x00 and
  // 0x40 clear it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver({{0x6E, c.canstat}, {0x70, c.brgcon[0]}, {0x71, c.brgcon[1]}, {0x72, c.brgcon[2]}});
    // The map keeps the board's bytes as they are, SEG2PHTS and WAKFIL included, rather than
    // re-packing them from the edits.
    EXPECT_EQ(Rows(Physical.get()), (std::vector<int>{c.brgcon[0], c.brgcon[1], c.brgcon[2]}));
    EXPECT_EQ(Edits(), c.edits);
    const mcpic_registers::TBitTimingFields fields{c.edits[0], c.edits[1], c.edits[2],
                                                   c.edits[3], c.edits[4], c.edits[5]};
    EXPECT_EQ(BitRateLabel(), mcpic_registers::BitRateText(fields, kClock));
    EXPECT_EQ(Box()->isChecked(), c.editing);
    EXPECT_EQ(EditingAllowed(), c.editing);
  }
  EXPECT_TRUE(Sent.empty()) << "a box set from a broadcast asks the board for nothing"
                            << (active ? " (with the focus on the box)" : "");
}

TEST_F(TRegisterWindowsTest, UsersClickOnConfigModeBoxAsksForTheMode) {
  if (!ActivatePhysical()) GTEST_SKIP() << "this platform does not activate windows";
  Box()->setFocus();
  ASSERT_TRUE(Box()->hasFocus());
  enum TAction { ClickWithFocus, SpaceWithFocus, ClickElsewhereFocused };
  const struct {
    const char* name;
    TAction action;
    bool checked;
    std::vector<uint8_t> sent;  // Data[0] of each mcpInitMode posted
  } cases[] = {
      {"a click enters configuration mode", ClickWithFocus, true, {1}},
      {"a click leaves it", ClickWithFocus, false, {0}},
      {"a click without the focus is not the user's", ClickElsewhereFocused, false, {}},
      {"Space on the box enters it", SpaceWithFocus, true, {1}},
      {"with the box checked, a click without the focus leaves it checked", ClickElsewhereFocused, true, {}},
  };
  // Each case starts from the previous case's box state. A mouse click or Space on the focused box
  // sends one mcpInitMode: 1 to enter configuration mode, 0 to leave. A programmatic click while
  // Read has the focus posts nothing and leaves the box as it was, checked or not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sent.clear();
    if (c.action == ClickElsewhereFocused) {
      Child<QPushButton>(Physical.get(), "ReadBtn")->setFocus();
      Box()->click();
    } else {
      Box()->setFocus();
      if (c.action == SpaceWithFocus)
        QTest::keyClick(Box(), Qt::Key_Space);
      else
        QTest::mouseClick(Box(), Qt::LeftButton);
    }
    DispatchPendingQueues();
    std::vector<uint8_t> sent;
    for (const TSent& s : Sent) {
      EXPECT_EQ(s.Type, mcpInitMode);
      // Only Data[0] may be nonzero in a mode request.
      EXPECT_EQ(s.Data, ImageOf({{0, s.Data[0]}})) << "Data[0] alone";
      sent.push_back(s.Data[0]);
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(Box()->isChecked(), c.checked);
    EXPECT_EQ(EditingAllowed(), c.checked);
  }
}

TEST_F(TRegisterWindowsTest, EditsAndMapFollowEachOther) {
  // Every field starts at its minimum 1, with SEG2PHTS (0x80 in BRGCON2) and WAKFIL (0x40 in
  // BRGCON3) set.
  Deliver({{0x6E, 0x80}, {0x70, 0x00}, {0x71, 0x80}, {0x72, 0x40}});  // SEG2PHTS and WAKFIL set
  Physical->show();
  enum TAction { StepUp, StepDown, TypeValue, InvertBit };
  const struct {
    const char* name;
    TAction action;
    const char* edit;  // the edit, or for InvertBit null
    int arg;           // the value typed, or row * 8 + bit inverted
    std::vector<int> rows;
    std::vector<int> edits;
  } steps[] = {
      {"SEG2PHTS off in the map: the edits stay", InvertBit, nullptr, 1 * 8 + 7, {0x00, 0x00, 0x40}, {1, 1, 1, 1, 1, 1}},
      {"SEG2PHTS on again", InvertBit, nullptr, 1 * 8 + 7, {0x00, 0x80, 0x40}, {1, 1, 1, 1, 1, 1}},
      {"Samples up by its step: SAM, the map re-packed", StepUp, "Samples", 0, {0x00, 0x40, 0x00},
       {1, 1, 1, 1, 3, 1}},
      {"BRP up", StepUp, "BRP", 0, {0x01, 0x40, 0x00}, {2, 1, 1, 1, 3, 1}},
      {"SJW typed", TypeValue, "SJW", 4, {0xC1, 0x40, 0x00}, {2, 4, 1, 1, 3, 1}},
      {"PhaseSeg1 typed", TypeValue, "PhaseSeg1", 8, {0xC1, 0x78, 0x00}, {2, 4, 1, 8, 3, 1}},
      {"PhaseSeg2 typed", TypeValue, "PhaseSeg2", 5, {0xC1, 0x78, 0x04}, {2, 4, 1, 8, 3, 5}},
      {"PropSeg up", StepUp, "PropSeg", 0, {0xC1, 0x79, 0x04}, {2, 4, 2, 8, 3, 5}},
      {"Samples down", StepDown, "Samples", 0, {0xC1, 0x39, 0x04}, {2, 4, 2, 8, 1, 5}},
      {"BRGCON1 bit 5 in the map", InvertBit, nullptr, 0 * 8 + 5, {0xE1, 0x39, 0x04}, {34, 4, 2, 8, 1, 5}},
      {"SAM in the map", InvertBit, nullptr, 1 * 8 + 6, {0xE1, 0x79, 0x04}, {34, 4, 2, 8, 3, 5}},
      {"BRGCON3 bit 2 in the map", InvertBit, nullptr, 2 * 8 + 2, {0xE1, 0x79, 0x00}, {34, 4, 2, 8, 3, 1}},
      {"WAKFIL in the map: the edits stay", InvertBit, nullptr, 2 * 8 + 6, {0xE1, 0x79, 0x40}, {34, 4, 2, 8, 3, 1}},
  };
  // The steps build on each other. Map changes to SEG2PHTS or WAKFIL leave the edits as they are.
  // Any edit change re-packs all three bytes from the edits and drops both bits: the Samples step
  // turns 0x80/0x40 into 0x40/0x00. Inverting bit 5 of 0xC1 gives 0xE1, BRP bits 33, prescaler 34.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.action == InvertBit) {
      Invert(Physical.get(), s.arg / 8, s.arg % 8);
    } else if (s.action == TypeValue) {
      Type(s.edit, s.arg);
    } else {
      auto* upDown = Child<TUpDown>(Physical.get(), (std::string(s.edit) + "UpDown").c_str());
      // The up-down moves by its increment, so Samples goes between 1 and 3 in a single step.
      s.action == StepUp ? upDown->StepUp() : upDown->StepDown();
    }
    EXPECT_EQ(Rows(Physical.get()), s.rows);
    EXPECT_EQ(Edits(), s.edits);
    const mcpic_registers::TBitTimingFields fields{s.edits[0], s.edits[1], s.edits[2],
                                                   s.edits[3], s.edits[4], s.edits[5]};
    EXPECT_EQ(BitRateLabel(), mcpic_registers::BitRateText(fields, kClock));
  }
  EXPECT_TRUE(Sent.empty()) << "edits reach the board with Write only";
}

TEST_F(TRegisterWindowsTest, BitRateUsesTheBoardsCrystal) {
  const struct {
    uint32_t clock;
    const char* text;
  } cases[] = {
      {16000000, "Bit rate: 2000.000 kbit/s (Xtal 16.0 MHz)"},
      {25000000, "Bit rate: 3125.000 kbit/s (Xtal 25.0 MHz)"},
      {0, "Bit rate:   0.000 kbit/s (Xtal 0.0 MHz)"},
  };
  // With all three bytes zero every field is 1. The expected figures equal the clock over 2 × 4:
  // 16 MHz gives 2000 kbit/s, 25 MHz gives 3125. A zero clock prints zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    mcpicModule->SetClockFrequency(c.clock);
    Deliver({{0x70, 0x00}, {0x71, 0x00}, {0x72, 0x00}});
    EXPECT_EQ(BitRateLabel(), c.text);
  }
}

// ---- With the board link against the simulated board ----------------------------------------

namespace {

class TRegisterWindowsOnTheBoardTest : public TRegisterWindowsTest {
protected:
  void SetUp() override {
    TRegisterWindowsTest::SetUp();
    // RestoreDefaults resets the module, so the clock frequency is set again after it. The
    // environment variable points the board window at the simulated device.
    mcpicModule->RestoreDefaults();
    mcpicModule->SetClockFrequency(kClock);
    setenv("PIC18C658_COM1", "sim", 1);
  }
  void TearDown() override {
    unsetenv("PIC18C658_COM1");
    // The variable is removed first, then the serial port opened through the board window's driver
    // calls is closed before the windows go.
    mcpic_mainwin::RealPicDriverCalls().CloseSerialPort();
    TRegisterWindowsTest::TearDown();
  }

  // Installed for the fixture's life, so time moves only through FClock.Advance.
  Utils::TManualClock FClock;
  Utils::TClockInstaller FClockScope{FClock};
};

}  // namespace

TEST_F(TRegisterWindowsOnTheBoardTest, ConfigurationModeBitTimingAndLoopback) {
  auto board = std::make_unique<mcpic_mainwin::TMCPicMainWindow>(nullptr);
  board->findChild<QTimer*>("SerGarTimer")->stop();
  // Both windows leave the recording queue for the board. Their commands go into its in-port and
  // its replies come back to them, so Sent stays empty in this test.
  for (TMCPicBaseWindow* window : Windows()) {
    window->GetOutports(0)->Disconnect(&FCommands);
    window->GetOutports(0)->Connect(board->GetInports(0));
    board->GetOutports(0)->Connect(window->GetInports(0));
  }
  std::vector<TRegisterImage> images;
  TMessageQueue broadcasts(nullptr, 0);
  // Keeps a copy of every register image the board broadcasts, and releases every message.
  broadcasts.SetHandler([&images](const TKFMessage* msg) {
    const auto* d = msg->As<TMCPicDataMsg>();
    if (d != nullptr && d->MsgType == mcpReadAllRegisters) {
      TRegisterImage image{};
      std::copy(std::begin(d->Data), std::end(d->Data), image.begin());
      images.push_back(image);
    }
    msg->Release();
  });
  board->GetOutports(0)->Connect(&broadcasts);
  board->Start();
  // Advancing the manual clock by the reset wait lets Start finish connecting without real
  // waiting.
  FClock.Advance(Utils::milliseconds(mcpic_mainwin::TMCPicMainWindow::kResetWaitMs));
  ASSERT_TRUE(board->Connected());
  const auto settle = [] {
    // Two rounds, because handling one round can post further messages, such as a command's reply,
    // and the second round delivers them.
    DispatchPendingQueues();
    DispatchPendingQueues();
  };
  settle();

  // The user checks the box: the board answers with configuration mode.
  if (!ActivatePhysical()) GTEST_SKIP() << "this platform does not activate windows";
  Box()->setFocus();
  images.clear();
  QTest::mouseClick(Box(), Qt::LeftButton);
  settle();
  ASSERT_EQ(images.size(), 1u);
  // Bits 7-5 of image byte 0x6E read 100, configuration mode.
  EXPECT_EQ(images.back()[0x6E] & 0xE0, 0x80) << "configuration mode";
  EXPECT_TRUE(Box()->isChecked());
  ASSERT_TRUE(EditingAllowed());

  // The bit timing set in the edits is written and read back.
  Type("BRP", 4);
  Type("SJW", 2);
  Type("PropSeg", 3);
  Type("PhaseSeg1", 5);
  Child<TUpDown>(Physical.get(), "SamplesUpDown")->StepUp();
  Type("PhaseSeg2", 6);
  const std::vector<int> timing{0x43, 0x62, 0x05};
  ASSERT_EQ(Rows(Physical.get()), timing);
  images.clear();
  Click(Physical.get(), "WriteBtn");
  settle();
  // A bit-rate write gets no broadcast back, so Read is needed to see the bytes.
  EXPECT_TRUE(images.empty()) << "a bit-rate write is not answered";
  Click(Physical.get(), "ReadBtn");
  settle();
  ASSERT_EQ(images.size(), 1u);
  // Image indexes 0x70-0x72 hold BRGCON1..3.
  EXPECT_EQ(std::vector<int>(images.back().begin() + 0x70, images.back().begin() + 0x73), timing);
  EXPECT_EQ(Rows(Physical.get()), timing);
  EXPECT_EQ(Edits(), (std::vector<int>{4, 2, 3, 5, 3, 6}));
  EXPECT_EQ(Mode(), "Configuration");

  // Loopback chosen in the configuration window, written and read.
  Config->show();
  // Item 2 is Loopback. The Write sends the CANCON row with REQOP 2, and the bit timing is left as
  // written.
  ChooseMode(2);
  Click(Config.get(), "WriteBtn");
  settle();
  images.clear();
  Click(Config.get(), "ReadBtn");
  settle();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images.back()[0x6E] & 0xE0, 0x40) << "loopback mode";
  EXPECT_EQ(std::vector<int>(images.back().begin() + 0x70, images.back().begin() + 0x73), timing)
      << "the bit timing stays";
  EXPECT_EQ(Mode(), "Loopback");
  // The Read's broadcast reaches both windows, and its loopback mode at 0x6E unchecks the box.
  EXPECT_FALSE(Box()->isChecked()) << "the physical-layer window follows the controller";
  EXPECT_FALSE(EditingAllowed());
  // The board goes before the final drain, so its last messages are handled and released before
  // TearDown.
  board.reset();
  settle();
}
