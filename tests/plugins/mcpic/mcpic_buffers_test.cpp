// The receive and transmit buffer windows: their forms, the buffer a register image and a
// buffer reply show, the requests they send, the transmit window's edits and map following
// each other, the receive window's reading of frames, the hints, and a frame typed in the
// transmit window, sent in loopback mode through the simulated board and read back in the
// receive window.
#include "plugins/mcpic/mcpic_rxwin.h"
#include "plugins/mcpic/mcpic_txwin.h"

#include <gtest/gtest.h>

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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/components/can_id_edit.h"
#include "host/components/register_map.h"
#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/buffer_registers.h"
#include "plugins/mcpic/mcpic_can.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "tests/plugins/mcpic/window_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "util/clock.h"

using namespace Cvmcpic_base;
using mcpic_buffers::TBuffer;
using mcpic_buffers::TMCPicBufferWindow;

namespace {

// Which of the two windows Open builds.
enum TKind { Receive, Transmit };

// A board command as posted: type, Address and the 16 bytes of Buffer.
struct TSent {
  int Type;
  int32_t Address;
  TBuffer Buffer;
  // The defaulted comparison lets a test compare a whole list of recorded commands at once.
  friend bool operator==(const TSent&, const TSent&) = default;
};

// The 14 bytes of a map (CON to D7).
using TRows = std::array<uint8_t, mcpic_registers::kBufferRowCount>;

// The map has 14 rows, so only the first 14 of a buffer's 16 bytes can appear in it.
TRows FirstRows(const TBuffer& buffer) {
  TRows rows{};
  std::copy_n(buffer.begin(), rows.size(), rows.begin());
  return rows;
}

// Builds a reply to a buffer read, as the board link would send it; the caller owns the one
// reference, and Deliver drops it.
TMCPicDataMsg* BufferReply(int32_t address, const TBuffer& bytes) {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpReadBuffer);
  msg->Address = address;
  std::copy(bytes.begin(), bytes.end(), msg->Buffer);
  return msg;
}

// Who the user is to a window: types, double-clicks map bits, points at them, chooses a buffer.
class TUser {
public:
  explicit TUser(TMCPicBufferWindow& window) : FWindow(window) {}

  template <class W>
  W* Child(const char* name) const {
    // Looks a child up by object name and records a test failure if it is missing.
    W* child = FWindow.findChild<W*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  TCANId_Edit* Edit(const std::string& name) const { return Child<TCANId_Edit>(name.c_str()); }
  TRegisterMap* Map() const { return Child<TRegisterMap>("RegisterMap1"); }
  QComboBox* Selector() const {
    // Takes the first combo box found under the window, without a name, so the same helper serves
    // both the RxBuffer and TxBuffer selectors.
    auto* selector = FWindow.findChild<QComboBox*>();
    EXPECT_NE(selector, nullptr);
    return selector;
  }

  // Reads the map row by row, CON first and D7 last, in the same layout as FirstRows.
  TRows Rows() const {
    TRows rows{};
    for (std::size_t row = 0; row < rows.size(); ++row)
      rows[row] = static_cast<uint8_t>(Map()->GetRegister(static_cast<int32_t>(row)));
    return rows;
  }

  // Replaces the edit's text keystroke by keystroke and accepts it with Return.
  void Type(const std::string& edit, const char* text) const {
    TCANId_Edit* target = Edit(edit);
    // Selecting everything first makes the keystrokes replace the old text instead of adding to
    // it.
    target->selectAll();
    QTest::keyClicks(target, QString::fromLatin1(text));
    QTest::keyClick(target, Qt::Key_Return);
  }
  // The edit's own shortcuts: Ctrl+Shift+E (Extended) and Ctrl+Shift+R (Remote).
  void Switch(Qt::Key key) const { QTest::keyClick(Edit("CANid"), key, Qt::ControlModifier | Qt::ShiftModifier); }
  void Invert(int32_t row, int32_t bit) const {
    // Double-clicks the centre of the bit's cell; the map inverts a bit on a double-click, but
    // only where that bit is writable.
    QTest::mouseDClick(Map()->viewport(), Qt::LeftButton, Qt::NoModifier, Map()->BitCellRect(row, bit).center());
  }
  void PointAt(int32_t row, int32_t bit) const {
    // A move with no button pressed, sent straight to the viewport so the hint panel is updated
    // before the call returns.
    const QPoint at = Map()->BitCellRect(row, bit).center();
    QMouseEvent move(QEvent::MouseMove, at, Map()->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Map()->viewport(), &move);
  }
  std::string Hint() const { return Child<QLabel>("HintPanel")->text().toStdString(); }
  void Click(const char* button) const { QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton); }

private:
  TMCPicBufferWindow& FWindow;
};

class TBufferWindowTest : public CvTest::TMCPicWindowTest {
protected:
  void SetUp() override {
    TMCPicWindowTest::SetUp();
    // Every command the window posts is recorded if it is a board data message and then released
    // whatever its type, so nothing the window sends stays alive.
    FCommands.SetHandler([this](const TKFMessage* msg) {
      if (const auto* d = msg->As<TMCPicDataMsg>()) {
        TSent sent{d->MsgType, d->Address, {}};
        std::copy(std::begin(d->Buffer), std::end(d->Buffer), sent.Buffer.begin());
        Sent.push_back(sent);
      }
      msg->Release();
    });
  }
  void TearDown() override {
    // The window is destroyed first, so it is gone before the base fixture's own teardown runs.
    FWindow.reset();
    TMCPicWindowTest::TearDown();
  }

  // A new window of `kind`, wired to the recorder of its commands and shown; the user on
  // buffer selector item `item` (the form's own "0" without a change of selection).
  TUser Open(TKind kind, int item = 0) {
    FWindow.reset();
    if (kind == Receive)
      FWindow = std::make_unique<mcpic_rxwin::TMCPicReceiveWindow>(nullptr);
    else
      FWindow = std::make_unique<mcpic_txwin::TMCPicTransmitWindow>(nullptr);
    // The window's in-port hears FToWindow as it would the board link's out-port, and its out-port
    // feeds the recorder.
    FToWindow.Connect(FWindow->GetInports(0));
    FWindow->GetOutports(0)->Connect(&FCommands);
    FWindow->show();
    // Processing events lets the shown window lay itself out before any test reads sizes or cell
    // positions.
    QCoreApplication::processEvents();
    TUser user(*FWindow);
    // Choosing another item posts a read of that buffer. That read is dispatched and then cleared
    // with the rest, so every test starts with an empty Sent.
    if (item != 0) user.Selector()->setCurrentIndex(item);
    DispatchPendingQueues();
    Sent.clear();
    return user;
  }

  // Delivers `msg` to the window as the board link's out-port would, and drops the reference.
  void Deliver(const TKFMessage* msg) {
    FToWindow.PostMessage(msg);
    // After posting, the caller's reference is dropped here, and dispatching the queues runs the
    // window's handler before Deliver returns.
    msg->Release();
    DispatchPendingQueues();
  }

  // A message box nobody expects fails the test instead of waiting for a click.
  CvTest::TScriptedDialogs FDialogs;
  std::unique_ptr<TMCPicBufferWindow> FWindow;
  TMessagePort FToWindow;
  // The recorder of the window's commands; its handler is set in SetUp.
  TMessageQueue FCommands{nullptr, 0};
  std::vector<TSent> Sent;
};

// A register image whose every byte is its index, with receive buffer 0 and transmit buffer 1
// extended (SIDL bit 3): all five buffers differ, standard ones carry EID bytes the transmit
// encoding would clear, and RXB0's DLC (0x65) has RXRTR.
TMCPicDataMsg* AllBuffersImage() {
  // Byte i holds i, so a buffer at address a shows a + 6 + i in data byte i. Setting bit 3 turns
  // RXB0's SIDL 0x62 into 0x6A and TXB1's SIDL 0x32 into 0x3A.
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpReadAllRegisters);
  for (int i = 0; i < kRegisterImageSize; ++i) msg->Data[i] = static_cast<uint8_t>(i);
  msg->Data[0x62] |= 0x08;
  msg->Data[0x32] |= 0x08;
  return msg;
}

}  // namespace

// Each case checks a freshly opened window's texts, edits and map rows. In every listed row, the
// read-write, read-only and undefined bits together cover all eight bits without overlap. For
// example, receive CON gives 0xED | 0x02 | 0x10 = 0xFF, and transmit CON gives 0x0B | 0x70 | 0x84
// = 0xFF.
TEST_F(TBufferWindowTest, FormsNameTheirControlsAndRowsAndPostNothing) {
  struct TRowMasks {
    int32_t row, readWrite, readOnly, undefined;
  };
  const struct {
    const char* name;
    TKind kind;
    const char* selector;
    // Title, selector label and items, the labels of CANid, DLC, Data0 and Data7.
    const char* texts;
    bool editable;
    std::vector<TRowMasks> masks;
  } cases[] = {
      {"receive",
       Receive,
       "RxBuffer",
       "MCP2510 Receive|Rx &Buffer:|0 1|CAN Id:|Length:|D0:|D7:",
       false,
       {{0, 0xED, 0x02, 0x10}, {1, 0x00, 0xFF, 0x00}, {2, 0x00, 0xFB, 0x04}, {5, 0x00, 0x7F, 0x80}, {13, 0, 0xFF, 0}}},
      {"transmit",
       Transmit,
       "TxBuffer",
       "MCP2510 Transmit|Tx &Buffer:|0 1 2|CAN &Id:|&Length:|D&0:|D&7:",
       true,
       {{0, 0x0B, 0x70, 0x84}, {1, 0xFF, 0x00, 0x00}, {2, 0xEB, 0x00, 0x14}, {5, 0x4F, 0x00, 0xB0}, {13, 0xFF, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUser user = Open(c.kind);
    EXPECT_TRUE(Sent.empty()) << "creation reads nothing: the first register image fills the window";

    // Each control is its label's buddy, so screen readers and the mnemonics reach it.
    const auto label = [&user](const std::string& control) {
      auto* caption = user.Child<QLabel>((control + "Label").c_str());
      EXPECT_EQ(caption->buddy()->objectName().toStdString(), control);
      return caption->text();
    };
    auto* selector = user.Child<QComboBox>(c.selector);
    QStringList items;
    for (int i = 0; i < selector->count(); ++i) items << selector->itemText(i);
    // Joined with a bar, these give the texts string. The transmit window's labels carry mnemonics
    // with an ampersand, while the receive window has one only on its selector label.
    const QStringList texts{FWindow->windowTitle(), label(c.selector), items.join(' '), label("CANid"),
                            label("DLC"),           label("Data0"),    label("Data7")};
    EXPECT_EQ(texts.join('|').toStdString(), c.texts);
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(user.Child<QPushButton>("ReadBtn")->text() + user.Child<QPushButton>("WriteBtn")->text(), "&Read&Write");

    const struct {
      std::string edit;
      int32_t maximum;
    } edits[] = {{"CANid", 0x1FFFFFFF}, {"DLC", 15}, {"Data0", 255}, {"Data7", 255}};
    // The receive window's edits are read-only and the transmit window's are editable. The
    // identifier goes up to the 29-bit maximum 0x1FFFFFFF, DLC up to 15, and each data byte up to
    // 255.
    for (const auto& e : edits) {
      SCOPED_TRACE(e.edit);
      TCANId_Edit* edit = user.Edit(e.edit);
      EXPECT_EQ(edit->Maximum(), e.maximum);
      EXPECT_EQ(edit->isReadOnly(), !c.editable);
      const QPalette& palette = edit->palette();
      EXPECT_EQ(palette.color(QPalette::Base) == palette.color(QPalette::Button), !c.editable)
          << "read-only edits on the button face, editable ones on the window colour";
    }

    TRegisterMap* map = user.Map();
    ASSERT_EQ(map->GetRowCount(), 14);
    // The names of rows 0, 2, 5, 6 and 13, concatenated: CON, SIDL, DLC, D0 and D7.
    EXPECT_EQ(map->GetRegisterName(0) + map->GetRegisterName(2) + map->GetRegisterName(5) + map->GetRegisterName(6) +
                  map->GetRegisterName(13),
              "CONSIDLDLCD0D7");
    EXPECT_TRUE(map->GetOptions().Contains(grInvertOnDoubleclick));
    for (const TRowMasks& m : c.masks) {
      SCOPED_TRACE(m.row);
      EXPECT_EQ(map->GetReadWriteRegisterBits(m.row), m.readWrite);
      EXPECT_EQ(map->GetReadOnlyRegisterBits(m.row), m.readOnly);
      EXPECT_EQ(map->GetUndefinedRegisterBits(m.row), m.undefined);
    }

    // Nothing is cut off at the window's own size.
    for (QWidget* control : FWindow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->objectName().toStdString();
    for (QLabel* caption : FWindow->findChildren<QLabel*>())
      EXPECT_GE(caption->width(), caption->sizeHint().width()) << caption->objectName().toStdString();
    EXPECT_GE(map->width(), map->sizeHint().width());
    EXPECT_GE(map->height(), map->sizeHint().height());
  }
}

// The addresses are RXB0 at 0x60, RXB1 at 0x50, TXB0 at 0x40, TXB1 at 0x30 and TXB2 at 0x20. The
// expected frame comes from applying the decoder of the window's kind to the same 16 bytes.
TEST_F(TBufferWindowTest, RegisterImageShowsTheSelectedBufferInMapAndEdits) {
  const struct {
    const char* name;
    TKind kind;
    int item;
    int32_t address;
  } cases[] = {
      {"RXB0", Receive, 0, 0x60},  {"RXB1", Receive, 1, 0x50},  {"TXB0", Transmit, 0, 0x40},
      {"TXB1", Transmit, 1, 0x30}, {"TXB2", Transmit, 2, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUser user = Open(c.kind, c.item);
    TMCPicDataMsg* image = AllBuffersImage();
    TBuffer bytes{};
    // The buffer's bytes are copied out before Deliver, which drops the test's reference to the
    // image.
    std::copy_n(image->Data + c.address, bytes.size(), bytes.begin());
    Deliver(image);

    EXPECT_EQ(user.Rows(), FirstRows(bytes)) << "the map holds the board's bytes as they are";
    const mcpic_registers::TBufferFrame frame =
        c.kind == Receive ? mcpic_registers::DecodeReceiveBuffer(bytes) : mcpic_registers::DecodeTransmitBuffer(bytes);
    TCANId_Edit* id = user.Edit("CANid");
    EXPECT_EQ(id->GetValue(), static_cast<int32_t>(frame.Id));
    EXPECT_EQ(id->GetExtended(), frame.Extended);
    EXPECT_EQ(id->GetRemote(), frame.Remote);
    EXPECT_EQ(user.Edit("DLC")->GetValue(), static_cast<int32_t>(frame.Length));
    // Data byte i sits at offset 6 + i and every image byte holds its own index, so RXB0's D0 is
    // 0x66.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(user.Edit("Data" + std::to_string(i))->GetValue(), c.address + 6 + i);
    EXPECT_TRUE(Sent.empty());
  }
}

// The own buffer reads as standard identifier 0x123 (SIDH 0x24 << 3 | SIDL 0x60 >> 5) with data
// bytes 0xA1 to 0xA3; its last two bytes, 0xEE, lie beyond the map. Every message in the ignored
// list must leave the map and the edits as they were.
TEST_F(TBufferWindowTest, OnlyTheRepliesForTheBufferShownChangeIt) {
  const TBuffer own{0x08, 0x24, 0x60, 0x12, 0x34, 0x03, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 0, 0xEE, 0xEE};
  TBuffer other{};
  other.fill(0x5A);
  const struct {
    const char* name;
    TKind kind;
    int32_t address;
    int32_t otherAddress;
  } windows[] = {{"transmit on TXB0", Transmit, 0x40, 0x30}, {"receive on RXB0", Receive, 0x60, 0x50}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    const TUser user = Open(w.kind);
    Deliver(BufferReply(w.address, own));
    ASSERT_EQ(user.Rows(), FirstRows(own));
    ASSERT_EQ(user.Edit("CANid")->GetValue(), 0x123);
    ASSERT_EQ(user.Edit("Data2")->GetValue(), 0xA3);

    TKFMessage* writeBuffer = BufferReply(w.address, other);
    // Built as a buffer reply and then given another type, so only the type differs from a reply
    // the window accepts.
    static_cast<TMCPicDataMsg*>(writeBuffer)->MsgType = mcpWriteBuffer;
    TKFMessage* errorRegister = BufferReply(w.address, other);
    static_cast<TMCPicDataMsg*>(errorRegister)->MsgType = mcpReadErrorRegister;
    const struct {
      const char* name;
      const TKFMessage* msg;
    } ignored[] = {
        {"reply for another buffer", BufferReply(w.otherAddress, other)},
        {"reply for an address inside the buffer", BufferReply(w.address + 1, other)},
        {"buffer write", writeBuffer},
        {"error register reply", errorRegister},
        {"CAN frame", TKFCanMessage::Create()},
        {"plain message", TKFMessage::Create()},
    };
    for (const auto& m : ignored) {
      SCOPED_TRACE(m.name);
      Deliver(m.msg);
      EXPECT_EQ(user.Rows(), FirstRows(own));
      EXPECT_EQ(user.Edit("CANid")->GetValue(), 0x123);
      EXPECT_EQ(user.Edit("Data0")->GetValue(), 0xA1);
    }
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "ignored messages are released too";
  }
}

// Each choice on the selector sends one mcpReadBuffer with the chosen buffer's address and an
// all-zero buffer. It also sets which CON bits are writable: RXB1 gives 0xE0 read-write and RXB0
// gives 0xED, while all three transmit buffers share 0x0B.
TEST_F(TBufferWindowTest, ChoosingABufferReadsItAndSetsItsControlRow) {
  const struct {
    const char* name;
    TKind kind;
    std::vector<int> items;                  // chosen in turn
    int32_t address;                         // of the last one
    int32_t readWrite, readOnly, undefined;  // CON afterwards
  } cases[] = {
      {"RXB1: FILHIT and RXRTRRO read-only", Receive, {1}, 0x50, 0xE0, 0x0F, 0x10},
      {"back to RXB0: JTOFF alone read-only", Receive, {1, 0}, 0x60, 0xED, 0x02, 0x10},
      {"TXB1", Transmit, {1}, 0x30, 0x0B, 0x70, 0x84},
      {"TXB2", Transmit, {2}, 0x20, 0x0B, 0x70, 0x84},
      {"back to TXB0", Transmit, {2, 0}, 0x40, 0x0B, 0x70, 0x84},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUser user = Open(c.kind);
    // Two choices in turn, such as 1 then 0, are two changes of selection and so produce two
    // reads.
    for (int item : c.items) user.Selector()->setCurrentIndex(item);
    DispatchPendingQueues();
    ASSERT_EQ(Sent.size(), c.items.size()) << "one read per choice";
    EXPECT_EQ(Sent.back(), (TSent{mcpReadBuffer, c.address, {}}));
    TRegisterMap* map = user.Map();
    EXPECT_EQ(map->GetReadWriteRegisterBits(0), c.readWrite);
    EXPECT_EQ(map->GetReadOnlyRegisterBits(0), c.readOnly);
    EXPECT_EQ(map->GetUndefinedRegisterBits(0), c.undefined);

    Sent.clear();
    // ReadBtn reads the buffer already shown again, with the same request that choosing it sent.
    user.Click("ReadBtn");
    DispatchPendingQueues();
    EXPECT_EQ(Sent, (std::vector<TSent>{{mcpReadBuffer, c.address, {}}}));
  }
}

// Each case starts from a new transmit window with zero rows and TXREQ set by a double-click,
// applies its steps in order, and compares the 14 rows. The edits change only SIDH through DLC and
// the data rows; CON keeps the 0x08 the user set.
TEST_F(TBufferWindowTest, TypedFramesFillBytesOneToThirteenAndLeaveTheControlRow) {
  using TStep = std::function<void(const TUser&)>;
  const struct {
    const char* name;
    std::vector<TStep> steps;
    TRows rows;  // from all zeros with TXREQ set in CON
  } cases[] = {
      {"standard 0x7FF, length 8",
       {[](const TUser& u) { u.Type("CANid", "0x7FF"); }, [](const TUser& u) { u.Type("DLC", "8"); }},
       {0x08, 0xFF, 0xE0, 0x00, 0x00, 0x08}},
      {"extended 0x1FFFFFFF",
       {[](const TUser& u) { u.Switch(Qt::Key_E); }, [](const TUser& u) { u.Type("CANid", "0x1FFFFFFF"); }},
       {0x08, 0xFF, 0xEB, 0xFF, 0xFF, 0x00}},
      {"remote with length 0",
       {[](const TUser& u) { u.Type("DLC", "3"); }, [](const TUser& u) { u.Switch(Qt::Key_R); },
        [](const TUser& u) { u.Type("DLC", "0"); }},
       {0x08, 0x00, 0x00, 0x00, 0x00, 0x40}},
      {"a data byte",
       {[](const TUser& u) { u.Type("Data0", "0xAA"); }, [](const TUser& u) { u.Type("Data7", "0x55"); }},
       {0x08, 0, 0, 0, 0, 0, 0xAA, 0, 0, 0, 0, 0, 0, 0x55}},
      {"length 15, the whole field", {[](const TUser& u) { u.Type("DLC", "15"); }}, {0x08, 0, 0, 0, 0, 0x0F}},
      {"length 16 refused, data byte 0x100 refused",
       {[this](const TUser& u) {
         u.Type("DLC", "2");
         // Two OK answers are queued ahead of the two refusals: 16 is past the DLC maximum of 15,
         // and 0x100 is past a data byte's 255. DLC keeps 2, so its row stays 0x02.
         FDialogs.Answer(Utils::mrOk).Answer(Utils::mrOk);
         u.Type("DLC", "16");
         u.Type("Data0", "0x100");
       }},
       {0x08, 0, 0, 0, 0, 0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUser user = Open(Transmit);
    user.Invert(0, 3);  // TXREQ
    ASSERT_EQ(user.Map()->GetRegister(0), 0x08);
    for (const TStep& step : c.steps) step(user);
    // For remote with length 0, the DLC row is 0x40: TXRTR alone, with the 3 typed earlier
    // replaced by 0.
    EXPECT_EQ(user.Rows(), c.rows);
  }
  // Only the last case raises message boxes, so there are two requests in all.
  EXPECT_EQ(FDialogs.Requests().size(), 2u) << "each refused value is reported";
  EXPECT_TRUE(Sent.empty()) << "typing sends nothing";
}

// The steps build on one another in one window. Inverting SIDH bit 7 makes SIDH 0xA4, so SID =
// 0xA4 << 3 | 3 = 0x523. Setting SIDL bit 3 (0x68) brings EID 0x01234 from the kept EIDH and EIDL
// into the identifier. DLC bit 6 is TXRTR, and DLC bit 2 turns 0x42 into 0x46, which is length 6.
TEST_F(TBufferWindowTest, MapBitsTheUserInvertsShowInTheEditsAndTheMapKeepsItsBytes) {
  const TUser user = Open(Transmit);
  // A standard identifier 0x123 with EID bytes left from an earlier extended frame: the
  // transmit encoding of the edits would clear them.
  const TBuffer bytes{0x00, 0x24, 0x60, 0x12, 0x34, 0x02, 0xA1, 0xA2, 0, 0, 0, 0, 0, 0, 0, 0};
  Deliver(BufferReply(0x40, bytes));
  TRows rows = FirstRows(bytes);
  const struct {
    const char* name;
    int32_t row, bit;
    int32_t id;
    bool extended, remote;
    int32_t length;
  } steps[] = {
      {"SID10 in SIDH", 1, 7, 0x523, false, false, 2},
      {"EXIDEN: the EID bytes join the identifier", 2, 3, 0x523 + 0x01234 * 2048, true, false, 2},
      {"TXRTR", 5, 6, 0x523 + 0x01234 * 2048, true, true, 2},
      {"DLC2", 5, 2, 0x523 + 0x01234 * 2048, true, true, 6},
      {"TXREQ changes no edit", 0, 3, 0x523 + 0x01234 * 2048, true, true, 6},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    user.Invert(s.row, s.bit);
    // The expected rows follow the same inversion, so the map must change only that one bit and
    // keep the EID bytes even while the frame is standard.
    rows[static_cast<std::size_t>(s.row)] ^= static_cast<uint8_t>(1u << s.bit);
    EXPECT_EQ(user.Rows(), rows) << "only the bit inverted changed";
    TCANId_Edit* id = user.Edit("CANid");
    EXPECT_EQ(id->GetValue(), s.id);
    EXPECT_EQ(id->GetExtended(), s.extended);
    EXPECT_EQ(id->GetRemote(), s.remote);
    EXPECT_EQ(user.Edit("DLC")->GetValue(), s.length);
    EXPECT_EQ(user.Edit("Data1")->GetValue(), 0xA2);
  }
}

// From the image, RXB1's rows hold 0x50 to 0x5D. Inverting CON bit 6 turns 0x50 into 0x10, the
// SIDH double-click changes nothing, and bytes 14 and 15 of the request are zero.
TEST_F(TBufferWindowTest, WriteSendsTheAddressAndTheMapsSixteenBytes) {
  // Receive buffer 1 from a register image, the user setting RXM1 in its CON row.
  {
    const TUser user = Open(Receive, 1);
    Deliver(AllBuffersImage());
    user.Invert(0, 6);
    user.Invert(1, 0);  // SIDH is read-only: nothing
    user.Click("WriteBtn");
    DispatchPendingQueues();
    TBuffer expected{};
    for (int i = 0; i < 14; ++i) expected[static_cast<std::size_t>(i)] = static_cast<uint8_t>(0x50 + i);
    expected[0] ^= 0x40;
    EXPECT_EQ(Sent, (std::vector<TSent>{{mcpWriteBuffer, 0x50, expected}}))
        << "bytes 14 and 15: what the map has for rows it lacks";
  }
  // Transmit buffer 2, typed, with TXREQ.
  {
    const TUser user = Open(Transmit, 2);
    user.Type("CANid", "0x7FF");
    user.Type("DLC", "1");
    user.Type("Data0", "0x42");
    user.Invert(0, 3);
    // On TXB2 at address 0x20, identifier 0x7FF gives SIDH 0xFF and SIDL 0xE0, with DLC 1 and D0
    // 0x42. TXREQ makes CON 0x08, and all remaining bytes are zero.
    user.Click("WriteBtn");
    DispatchPendingQueues();
    EXPECT_EQ(Sent, (std::vector<TSent>{{mcpWriteBuffer, 0x20, {0x08, 0xFF, 0xE0, 0, 0, 0x01, 0x42}}}));
  }
}

// In a receive buffer, SIDL bit 3 marks an extended frame. For an extended frame the remote state
// is DLC bit 6 (RXRTR) and SRR (SIDL bit 4) is ignored; for a standard frame it is SRR, and RXRTR
// is ignored. The screen-reader name adds extended and remote to CAN Id as they apply.
TEST_F(TBufferWindowTest, ReceiveWindowReadsIdentifiersAsTheFilterWindowDoes) {
  const struct {
    const char* name;
    TBuffer bytes;
    int32_t id;
    bool extended, remote;
    int32_t length;
    const char* spoken;  // the identifier edit's name to screen readers
  } cases[] = {
      {"extended: SID + EID x 2048",
       {0x80, 0xFF, 0xEB, 0xFF, 0xFF, 0x08},
       0x1FFFFFFF,
       true,
       false,
       8,
       "CAN Id, extended"},
      {"extended remote: RXRTR",
       {0x80, 0x00, 0x09, 0x00, 0x01, 0x40},
       0x10000 * 2048 + 0x800,
       true,
       true,
       0,
       "CAN Id, extended, remote"},
      {"extended: SRR is no remote state",
       {0x80, 0x24, 0x78, 0x00, 0x00, 0x02},
       0x123,
       true,
       false,
       2,
       "CAN Id, extended"},
      {"standard with SRR: remote", {0x80, 0x24, 0x70, 0x00, 0x00, 0x00}, 0x123, false, true, 0, "CAN Id, remote"},
      {"standard: RXRTR alone is no remote state",
       {0x80, 0x24, 0x60, 0x00, 0x00, 0x41},
       0x123,
       false,
       false,
       1,
       "CAN Id"},
  };
  const TUser user = Open(Receive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the second case, SIDL 0x09 has bit 3 set and EID bits 17:16 = 1, so EID 0x10001 * 2048
    // gives 0x10000 * 2048 + 0x800 with SID 0. DLC 0x40 is RXRTR with length 0.
    Deliver(BufferReply(0x60, c.bytes));
    TCANId_Edit* id = user.Edit("CANid");
    EXPECT_EQ(id->GetValue(), c.id);
    EXPECT_EQ(id->GetExtended(), c.extended);
    EXPECT_EQ(id->GetRemote(), c.remote);
    EXPECT_EQ(user.Edit("DLC")->GetValue(), c.length);
    EXPECT_EQ(id->accessibleName().toStdString(), c.spoken);
  }
}

// Pointing at SIDH bit 0 first sets the hint to SID3, so an empty expected hint proves the panel
// was cleared rather than never set. Bits without a hint, such as RXB1's CON bit 7, transmit SIDL
// bit 4 and the data bits, give an empty text.
TEST_F(TBufferWindowTest, HintPanelNamesTheBitUnderThePointer) {
  const struct {
    const char* name;
    TKind kind;
    int item;
    int32_t row, bit;
    const char* hint;
  } cases[] = {
      {"RXB0 CON bit 7", Receive, 0, 0, 7, "RXFUL: Receive Full status bit"},
      {"RXB1 CON bit 7", Receive, 1, 0, 7, ""},
      {"RXB1 CON bit 0", Receive, 1, 0, 0, "FILHIT0: Filter Hit, bit 0"},
      {"receive SIDL bit 4", Receive, 1, 2, 4, "SRR: RTR (When SIDL.EXID=1)"},
      {"receive DLC bit 6", Receive, 0, 5, 6, "RXRTR, Receive RTR "},
      {"receive data", Receive, 0, 6, 0, ""},
      {"transmit CON bit 3", Transmit, 1, 0, 3, "TXREQ: Transmission Request"},
      {"transmit SIDL bit 4", Transmit, 0, 2, 4, ""},
      {"transmit DLC bit 6", Transmit, 2, 5, 6, "TXRTR"},
      {"transmit data", Transmit, 0, 13, 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUser user = Open(c.kind, c.item);
    user.PointAt(1, 0);
    ASSERT_EQ(user.Hint(), "SID3");
    user.PointAt(c.row, c.bit);
    EXPECT_EQ(user.Hint(), c.hint);
  }
}

// ---- Against the simulated board ------------------------------------------------------------

namespace {

// A board-link fixture whose scripted dialogs fail the test on any message box it does not expect.
class TBufferBoardTest : public CvTest::TMCPicBoardTest {
protected:
  CvTest::TScriptedDialogs FDialogs;
};

// Two passes, so that a message posted while the first pass handles a request, such as the board
// link's reply to it, is delivered too.
void DispatchTwice() {
  DispatchPendingQueues();
  DispatchPendingQueues();
}

}  // namespace

TEST_F(TBufferBoardTest, AFrameTypedForTransmissionComesBackInLoopbackAndIsCounted) {
  auto board = NewBoardLink();
  auto transmit = std::make_unique<mcpic_txwin::TMCPicTransmitWindow>(nullptr);
  auto receive = std::make_unique<mcpic_rxwin::TMCPicReceiveWindow>(nullptr);
  auto controller = std::make_unique<mcpic_can::TMCPicCanController>(nullptr);
  TMessagePort configuration;  // the configuration window's out-port
  for (TMessagePort* out :
       {transmit->GetOutports(0), receive->GetOutports(0), controller->GetOutports(0), &configuration})
    out->Connect(board->GetInports(0));
  for (TMCPicBaseWindow* window :
       std::initializer_list<TMCPicBaseWindow*>{transmit.get(), receive.get(), controller.get()})
    board->GetOutports(0)->Connect(window->GetInports(0));
  std::vector<TCANMessage> counted;
  TMessageQueue frames(nullptr, 0);
  frames.SetHandler([&counted](const TKFMessage* msg) {
    if (const auto* f = msg->As<TKFCanMessage>()) counted.push_back(f->ToRecord());
    msg->Release();
  });
  controller->GetOutports(1)->Connect(&frames);
  ASSERT_TRUE(StartBoardLink(*board));

  // The configuration window's write of CANCON with REQOP 2: loopback.
  TMCPicDataMsg* loopback = TMCPicDataMsg::Create(mcpWriteAllRegisters);
  // REQOP is CANCON bits 7:5, so mode 2 is 2 << 5 = 0x40; including 0x6F in Mask marks it as the
  // register to write.
  loopback->Data[0x6F] = 0x40;
  loopback->Mask.Include(0x6F);
  configuration.PostMessage(loopback);
  loopback->Release();
  DispatchTwice();

  transmit->show();
  receive->show();
  QCoreApplication::processEvents();
  // The transmit window shows TXB0, its default item, so the write below goes to address 0x40.
  const TUser sender(*transmit);
  sender.Type("CANid", "0x123");
  sender.Type("DLC", "3");
  sender.Type("Data0", "0x11");
  sender.Type("Data1", "0x22");
  sender.Type("Data2", "0x33");
  sender.Invert(0, 3);  // TXREQ
  // Writing TXB0 with TXREQ set asks the simulated board to send, and in loopback the frame lands
  // in a receive buffer.
  sender.Click("WriteBtn");
  DispatchTwice();

  const TUser reader(*receive);
  // The receive window also shows its default item, RXB0, so reading it shows the looped frame
  // with RXFUL (CON bit 7) set.
  reader.Click("ReadBtn");
  DispatchTwice();
  EXPECT_EQ(reader.Map()->GetRegister(0) & 0x80, 0x80) << "RXFUL";
  EXPECT_EQ(reader.Edit("CANid")->GetValue(), 0x123);
  EXPECT_FALSE(reader.Edit("CANid")->GetExtended());
  EXPECT_EQ(reader.Edit("DLC")->GetValue(), 3);
  EXPECT_EQ(reader.Edit("Data0")->GetValue(), 0x11);
  EXPECT_EQ(reader.Edit("Data1")->GetValue(), 0x22);
  EXPECT_EQ(reader.Edit("Data2")->GetValue(), 0x33);

  // The CAN controller's poll takes the frame out and counts it.
  controller->Timer2Timer();
  DispatchTwice();
  // The count label is read only after Timer1Timer, once the poll's traffic has been dispatched.
  controller->Timer1Timer();
  EXPECT_EQ(controller->findChild<QLabel*>("RxMsgs")->text().toStdString(), "1");
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].Id, 0x123u);
  EXPECT_EQ(counted[0].Dlc, 3);
  EXPECT_EQ(counted[0].Data[2], 0x33);
}
