// TRegisterMap as a window uses it and a person meets it: bit kinds given in order, which bits
// the user can invert by mouse and keyboard, the hints that follow the pointer and the current
// cell, and the table screen readers read.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "host/components/register_map.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

// Names the three bit-kind setters, so each case can list its calls in the order they are made.
enum class TKind { Undefined, ReadOnly, ReadWrite };
struct TPropertyCall {
  TKind Kind;
  int32_t Mask;
};

// Applies one call to a row. Order matters because a later mask takes its bits over from whatever
// kind held them before.
void Apply(TRegisterMap& map, int32_t row, const TPropertyCall& call) {
  switch (call.Kind) {
    case TKind::Undefined: map.SetUndefinedRegisterBits(row, call.Mask); break;
    case TKind::ReadOnly: map.SetReadOnlyRegisterBits(row, call.Mask); break;
    case TKind::ReadWrite: map.SetReadWriteRegisterBits(row, call.Mask); break;
  }
}

TEST(TRegisterMap, BitPropertiesApplyToTheirMaskInCallOrder) {
  EnsureApplication();
  using K = TKind;
  // A new row is all read-write, and each call moves the bits of its mask into its own kind and
  // out of the other two. For the receive buffer 0 row, 0x10 becomes undefined, 0x0F is already
  // read-write, and 0x02 becomes read-only, leaving read-write 0xFF - 0x10 - 0x02 = 0xED. In every
  // case the three masks add up to 0xFF.
  const struct {
    const char* name;
    std::vector<TPropertyCall> calls;
    int32_t undefined, readOnly, readWrite;
  } cases[] = {
      {"a new row is all read-write", {}, 0x00, 0x00, 0xFF},
      {"receive buffer 0 control row", {{K::Undefined, 0x10}, {K::ReadWrite, 0x0F}, {K::ReadOnly, 0x02}}, 0x10, 0x02, 0xED},
      {"receive buffer 1 control row", {{K::Undefined, 0x10}, {K::ReadWrite, 0x0F}, {K::ReadOnly, 0x0F}}, 0x10, 0x0F, 0xE0},
      {"buffer 1 back to buffer 0", {{K::ReadOnly, 0x0F}, {K::ReadWrite, 0x0F}, {K::ReadOnly, 0x02}}, 0x00, 0x02, 0xFD},
      {"bit timing outside configuration mode", {{K::ReadWrite, 0xFF}, {K::ReadOnly, 0xFF}, {K::Undefined, 0xB8}}, 0xB8, 0x47, 0x00},
      {"bit timing in configuration mode", {{K::ReadOnly, 0xFF}, {K::ReadWrite, 0xFF}, {K::ReadOnly, 0x00}, {K::Undefined, 0xB8}}, 0xB8, 0x00, 0x47},
      {"read-only takes undefined bits over", {{K::Undefined, 0xF0}, {K::ReadOnly, 0x30}}, 0xC0, 0x30, 0x0F},
      {"bits above the low eight are ignored", {{K::Undefined, 0x1F01}}, 0x01, 0x00, 0xFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRegisterMap map;
    // Only row 1 is changed, and rows 0 and 2 are checked afterwards, so a setter must touch only
    // its own row.
    map.SetRowCount(3);
    for (const TPropertyCall& call : c.calls) Apply(map, 1, call);
    EXPECT_EQ(map.GetUndefinedRegisterBits(1), c.undefined);
    EXPECT_EQ(map.GetReadOnlyRegisterBits(1), c.readOnly);
    EXPECT_EQ(map.GetReadWriteRegisterBits(1), c.readWrite);
    for (int32_t row : {0, 2}) EXPECT_EQ(map.GetReadWriteRegisterBits(row), 0xFF) << "row " << row << " untouched";
  }
}

TEST(TRegisterMap, RowsOutsideTheMapAreIgnored) {
  EnsureApplication();
  TRegisterMap map;
  map.SetRowCount(2);
  // 0x1A5 keeps only its low eight bits, 0xA5.
  map.SetRegister(1, 0x1A5);
  EXPECT_EQ(map.GetRegister(1), 0xA5) << "the low eight bits";
  // Rows -1, 2 and 1000 are outside a two-row map. Setters on them do nothing, and getters return
  // 0, an empty name and rbUndefined.
  for (int32_t row : {-1, 2, 1000}) {
    SCOPED_TRACE(row);
    map.SetRegister(row, 0x55);
    map.SetRegisterName(row, "X");
    map.SetUndefinedRegisterBits(row, 0xFF);
    EXPECT_EQ(map.GetRegister(row), 0);
    EXPECT_EQ(map.GetRegisterName(row), "");
    EXPECT_EQ(map.GetBitKind(row, 0), rbUndefined);
  }
  EXPECT_EQ(map.GetRowCount(), 2);
  // A negative count clamps to 0, and a huge one to kMaxRows.
  map.SetRowCount(-4);
  EXPECT_EQ(map.GetRowCount(), 0);
  map.SetRowCount(1 << 30);
  EXPECT_EQ(map.GetRowCount(), TRegisterMap::kMaxRows);
  // Shrinking to one row drops row 1. When it is added back it has value 0 and is all read-write
  // again.
  map.SetRowCount(1);
  map.SetRowCount(2);
  EXPECT_EQ(map.GetRegister(1), 0) << "a row added again starts afresh";
  EXPECT_EQ(map.GetReadWriteRegisterBits(1), 0xFF);
}

// A shown map with one row of each bit kind pattern: bits 0-3 read-write, 4-5 read-only,
// 6-7 undefined.
class TRegisterMapUser : public ::testing::Test {
protected:
  // Both rows get the same layout: read-only 0x30 first, then undefined 0xC0. The masks do not
  // overlap, so neither call takes bits from the other.
  void SetUp() override {
    FMap.SetRowCount(2);
    FMap.SetRegisterName(0, "CANCON");
    FMap.SetRegisterName(1, "CIOCON");
    for (int32_t row : {0, 1}) {
      FMap.SetReadOnlyRegisterBits(row, 0x30);
      FMap.SetUndefinedRegisterBits(row, 0xC0);
    }
    // Sized to its hint and shown before the tests send mouse and key events to it.
    FMap.resize(FMap.sizeHint());
    FMap.show();
  }
  // BitCellRect is in viewport coordinates, since every click and move built from it is sent to
  // the viewport.
  QPoint Centre(int32_t row, int32_t bit) const { return FMap.BitCellRect(row, bit).center(); }
  // Sends a move with no button held straight to the viewport, as a hovering pointer would, so
  // hints can be tested without a real cursor.
  void Move(QPoint position) {
    QMouseEvent move(QEvent::MouseMove, position, FMap.viewport()->mapToGlobal(position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(FMap.viewport(), &move);
  }

  // Members are made in order: the application before the first widget.
  struct TApplicationFirst {
    TApplicationFirst() { EnsureApplication(); }
  } FApplication;
  TRegisterMap FMap;
};

TEST_F(TRegisterMapUser, OnlyReadWriteBitsAreInvertedByTheUser) {
  enum TAction { DoubleClick, Space, Return };
  const struct {
    const char* name;
    bool invertOption;
    int32_t bit;
    TAction action;
    int32_t value;  // CANCON afterwards, from 0x00
  } cases[] = {
      {"double click on a read-write bit", true, 2, DoubleClick, 0x04},
      {"Space on a read-write bit", true, 0, Space, 0x01},
      {"Return on a read-write bit", true, 3, Return, 0x08},
      {"double click on a read-only bit", true, 4, DoubleClick, 0x00},
      {"Space on a read-only bit", true, 5, Space, 0x00},
      {"double click on an undefined bit", true, 7, DoubleClick, 0x00},
      {"Return on an undefined bit", true, 6, Return, 0x00},
      {"double click without the option", false, 2, DoubleClick, 0x00},
      {"Space without the option", false, 1, Space, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the name and value columns and adds grInvertOnDoubleclick only when
    // asked. Without it, neither the mouse nor the keys invert a bit.
    TRegisterMapOptions options{grRegisterNames, grRegisterValues};
    if (c.invertOption) options += grInvertOnDoubleclick;
    FMap.SetOptions(options);
    // Both registers are reset, so CANCON afterwards holds just the inverted bit: bit 2 gives 0x04
    // and bit 3 gives 0x08.
    FMap.SetRegister(0, 0x00);
    FMap.SetRegister(1, 0x00);
    // A fresh spy per case counts only that case's signals.
    QSignalSpy changes(&FMap, &TRegisterMap::OnBitChange);
    const QPoint at = Centre(0, c.bit);
    if (c.action == DoubleClick) {
      QTest::mouseDClick(FMap.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    } else {
      // A single click makes the bit's cell current, which Space or Return then inverts.
      QTest::mouseClick(FMap.viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::keyClick(&FMap, c.action == Space ? Qt::Key_Space : Qt::Key_Return);
    }
    EXPECT_EQ(FMap.GetRegister(0), c.value);
    EXPECT_EQ(FMap.GetRegister(1), 0x00) << "the other row stays";
    if (c.value != 0) {
      ASSERT_EQ(changes.count(), 1);
      // The signal carries the row first and the bit second.
      EXPECT_EQ(changes.at(0).at(0).toInt(), 0);
      EXPECT_EQ(changes.at(0).at(1).toInt(), c.bit);
    } else {
      EXPECT_EQ(changes.count(), 0) << "no change, no signal";
    }
  }
}

TEST_F(TRegisterMapUser, ArrowKeysMoveOverTheBitsAndCodeRaisesNoChange) {
  FMap.SetOptions({grRegisterNames, grRegisterValues, grInvertOnDoubleclick});
  QSignalSpy changes(&FMap, &TRegisterMap::OnBitChange);
  QSignalSpy hints(&FMap, &TRegisterMap::OnBitHint);
  QTest::mouseClick(FMap.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(0, 0));
  QTest::keyClick(&FMap, Qt::Key_Left);  // bit 1: bit 7 is on the left
  QTest::keyClick(&FMap, Qt::Key_Space);
  QTest::keyClick(&FMap, Qt::Key_Down);  // bit 1 of the next row
  QTest::keyClick(&FMap, Qt::Key_Return);
  // Space inverted bit 1 of row 0 and Return inverted bit 1 of row 1, 0x02 in each.
  EXPECT_EQ(FMap.GetRegister(0), 0x02);
  EXPECT_EQ(FMap.GetRegister(1), 0x02);
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes.at(1).at(0).toInt(), 1);
  EXPECT_EQ(changes.at(1).at(1).toInt(), 1);
  // Keyboard moves raise hints too, and the last hint names the cell the keys reached, row 1, bit
  // 1.
  ASSERT_GE(hints.count(), 2);
  EXPECT_EQ(hints.last().at(0).toInt(), 1) << "the keyboard's cell is hinted";
  EXPECT_EQ(hints.last().at(1).toInt(), 1);

  changes.clear();
  // SetRegister, SetRegisterName and SetReadOnlyRegisterBits all leave OnBitChange silent.
  FMap.SetRegister(0, 0xFF);
  FMap.SetRegisterName(0, "PIE3");
  FMap.SetReadOnlyRegisterBits(0, 0x0F);
  EXPECT_EQ(changes.count(), 0) << "changes made by code are not the user's";
}

TEST_F(TRegisterMapUser, HintNamesTheBitCellUnderThePointer) {
  const struct {
    const char* name;
    bool names;
    int32_t row, bit;
  } cases[] = {
      {"bit 7, the leftmost", true, 0, 7},
      {"bit 0, the rightmost", true, 0, 0},
      {"second row", true, 1, 5},
      {"an undefined bit is hinted too", true, 1, 6},
      {"without the name column", false, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FMap.SetOptions(c.names ? TRegisterMapOptions{grRegisterNames, grRegisterValues} : TRegisterMapOptions{grRegisterValues});
    // Parking the pointer elsewhere first means the next move always enters a new cell, even if
    // the previous case ended on the same one.
    Move(QPoint(FMap.viewport()->width() - 2, 2));  // the value cell of row 0
    // The spy is made after parking, so the hint from the parking move is not counted.
    QSignalSpy hints(&FMap, &TRegisterMap::OnBitHint);
    Move(Centre(c.row, c.bit));
    Move(Centre(c.row, c.bit) + QPoint(1, 0));  // within the same cell: no second hint
    ASSERT_EQ(hints.count(), 1);
    EXPECT_EQ(hints.at(0).at(0).toInt(), c.row);
    EXPECT_EQ(hints.at(0).at(1).toInt(), c.bit);
  }
  FMap.SetOptions({grRegisterNames, grRegisterValues});
  QSignalSpy hints(&FMap, &TRegisterMap::OnBitHint);
  // Five pixels left of bit 7's cell falls in the name column, which is shown here.
  Move(QPoint(FMap.BitCellRect(0, 7).left() - 5, Centre(0, 7).y()));
  EXPECT_EQ(hints.count(), 0) << "the name cell is no bit";
}

TEST(TRegisterMap, ScreenReadersReadATableOfNamesBitsAndValues) {
  EnsureApplication();
  TRegisterMap map;
  map.SetRowCount(2);
  map.SetRegisterName(0, "BRGCON3");
  map.SetRegister(0, 0x43);
  map.SetUndefinedRegisterBits(0, 0xB8);
  map.SetReadOnlyRegisterBits(0, 0x40);
  map.SetRegister(1, 0x0F);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&map);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Table);
  QAccessibleTableInterface* table = accessible->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 2);
  // Ten columns: the name, the eight bits from 7 down to 0, and the value.
  ASSERT_EQ(table->columnCount(), 10);

  // Column 1 is bit 7 and column 8 is bit 0. An undefined bit's cell is empty. 0x43 is 01000011,
  // so bit 6 reads 1, bit 2 reads 0 and bit 1 reads 1. Bit 6 is read-only through the 0x40 mask,
  // and bit 7 is in the undefined mask 0xB8. Values are two hexadecimal digits, as 0F shows.
  const struct {
    int row, column;
    const char* text;
    const char* description;  // null: not checked
  } cells[] = {
      {0, 0, "BRGCON3", nullptr},
      {0, 1, "", "Bit 7, not implemented"},
      {0, 2, "1", "Bit 6, read-only"},
      {0, 6, "0", "Bit 2, read-write"},
      {0, 7, "1", "Bit 1, read-write"},
      {0, 9, "43", nullptr},
      {1, 9, "0F", nullptr},
      {1, 8, "1", "Bit 0, read-write"},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    QAccessibleInterface* cell = table->cellAt(c.row, c.column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(c.text));
    if (c.description != nullptr) {
      EXPECT_EQ(cell->text(QAccessible::Description), QString::fromUtf8(c.description));
    }
  }
  QStringList headings;
  // Headings are collected from the children with the column-header role, in child order.
  for (int i = 0; i < accessible->childCount(); ++i) {
    QAccessibleInterface* child = accessible->child(i);
    if (child != nullptr && child->role() == QAccessible::ColumnHeader) headings << child->text(QAccessible::Name);
  }
  EXPECT_EQ(headings.join(QLatin1Char(' ')), QStringLiteral("Register 7 6 5 4 3 2 1 0 Value"));

  // With neither names nor values shown, the table has only the eight bit columns, still starting
  // with bit 7. 0x80 sets only bit 7.
  TRegisterMap bitsOnly;
  bitsOnly.SetOptions({grInvertOnDoubleclick});
  bitsOnly.SetRowCount(1);
  bitsOnly.SetRegister(0, 0x80);
  QAccessibleTableInterface* bitsTable = QAccessible::queryAccessibleInterface(&bitsOnly)->tableInterface();
  ASSERT_NE(bitsTable, nullptr);
  EXPECT_EQ(bitsTable->columnCount(), 8) << "without names and values only the bits";
  EXPECT_EQ(bitsTable->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("1")) << "bit 7 first";
  EXPECT_EQ(bitsTable->cellAt(0, 7)->text(QAccessible::Name), QStringLiteral("0"));
}

TEST(TRegisterRow, CellTexts) {
  const struct {
    uint8_t value, undefined;
    const char* valueText;
    const char* bits;  // bit 7 … bit 0, '-' for an empty cell
  } cases[] = {
      {0x00, 0x00, "00", "00000000"},
      {0x0F, 0x00, "0F", "00001111"},
      {0xA5, 0x00, "A5", "10100101"},
      {0xFF, 0x81, "FF", "-111111-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.valueText);
    // TRegisterRow is tested on its own: ValueText gives two uppercase hexadecimal digits, and
    // BitText is empty for an undefined bit.
    TRegisterRow row;
    row.Value = c.value;
    // 0x81 makes bits 7 and 0 undefined, so in the FF row they read '-' and the other bits read 1.
    row.MakeUndefined(c.undefined);
    EXPECT_EQ(row.ValueText(), c.valueText);
    std::string bits;
    for (int32_t bit = 7; bit >= 0; --bit) {
      const std::string text = row.BitText(bit);
      bits += text.empty() ? "-" : text;
    }
    EXPECT_EQ(bits, c.bits);
  }
}

}  // namespace
