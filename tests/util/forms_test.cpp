/*
 * Tests the Qt helpers in util/forms. They cover saving and restoring window layout to the
 * registry layer and to INI files, list-box clipboard and drag-and-drop, list-view tool tips, the
 * mask-and-image bitmap combiner, the help-tied message box, and the open and save file dialogs.
 * FormsTest pins the work area and title-bar button size through overrides in SetUp and clears
 * them in TearDown, so position clamping gives the same numbers on any screen. Layout tests run
 * every case through both stores via StoreKinds. Dialog tests either script the answers with
 * TScriptedDialogs or, in RealFileDialog, drive the real QFileDialog from timers.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QProxyStyle>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"
#include "util/forms.h"

namespace {

using namespace Utils;
using Strings = std::vector<std::string>;

// A work area and title-bar buttons of known size, so that clamping is predictable on any
// screen; width and height differ so that a mix-up between them shows.
const QRect kWorkArea(0, 0, 1024, 768);
// 18 wide and 20 high; these sizes set the clamping margins worked out in the restored-position
// cases.
const QSize kButton(18, 20);

class FormsTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
  }
  void SetUp() override {
    // Set again before every test because single tests change the work area; empty values in
    // TearDown mean "ask the screen", as the no-override test shows.
    SetWorkAreaOverride(kWorkArea);
    SetTitleBarButtonSizeOverride(kButton);
  }
  void TearDown() override {
    SetWorkAreaOverride(QRect());
    SetTitleBarButtonSizeOverride(QSize());
  }
  std::string IniPath() const { return TempDir() + "/layout.ini"; }
};

// ---- Window layout ------------------------------------------------------------------------

const std::string kSubKey = "Layout";

// Full path of the layout key under the user's registry path; tests erase it and list its value
// names.
std::string UserKey() { return JoinRegistryPath(GlobalState->GetUserRegistryPath(), kSubKey); }

// The registry and INI variants behind one face, so that every layout test runs on both.
struct TStoreKind {
  // Names each SCOPED_TRACE so a failure tells which store it came from.
  const char* Name;
  std::function<void(QWidget*, const std::string& ini)> Save;
  std::function<bool(QWidget*, const std::string& ini)> Restore;
  // Writes one raw value named "Main" + name, so "Left" becomes MainLeft, in the Layout key or the
  // Windows group. The registry variant ignores the ini path.
  std::function<void(const std::string& ini, const std::string& name, int value)> WriteInteger;
};

// Each INI lambda opens its own QSettings, whose destructor writes pending changes, so a later
// step reads what an earlier one wrote.
std::vector<TStoreKind> StoreKinds() {
  return {
      {"registry",
       [](QWidget* form, const std::string&) { SaveFormToRegistry(form, kSubKey, "Main"); },
       [](QWidget* form, const std::string&) { return RestoreFormFromRegistry(form, kSubKey, "Main"); },
       [](const std::string&, const std::string& name, int value) {
         SetUserRegistryInteger(kSubKey, "Main" + name, value);
       }},
      {"ini",
       [](QWidget* form, const std::string& path) {
         QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
         SaveFormToInifile(ini, form, "Windows", "Main");
       },
       [](QWidget* form, const std::string& path) {
         QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
         return RestoreFormFromInifile(ini, form, "Windows", "Main");
       },
       [](const std::string& path, const std::string& name, int value) {
         QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
         ini.setValue(QString::fromStdString("Windows/Main" + name), value);
       }},
  };
}

TEST_F(FormsTest, SavedLayoutHasItsValueNamesInOrderAndTypes) {
  const struct {
    const char* name;
    std::function<void(QWidget&)> setup;
    Strings names;
  } cases[] = {
      {"sizeable", [](QWidget&) {},
       {"MainLeft", "MainTop", "MainWidth", "MainHeight", "MainState", "MainVisible", "MainCaption"}},
      {"fixed size", [](QWidget& w) { w.setFixedSize(300, 200); },
       {"MainLeft", "MainTop", "MainState", "MainVisible", "MainCaption"}},
      {"fixed-size hint", [](QWidget& w) { w.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint); },
       {"MainLeft", "MainTop", "MainState", "MainVisible", "MainCaption"}},
      {"fixed-border property", [](QWidget& w) { w.setProperty("cvFixedBorder", true); },
       {"MainLeft", "MainTop", "MainState", "MainVisible", "MainCaption"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is erased for each case, so the listed names come from this save alone.
    EraseRegistryKey(HKEY_CURRENT_USER, UserKey());
    QWidget form;
    form.setWindowTitle("Corvane - demo.cvp");
    form.move(120, 80);
    form.resize(300, 200);
    c.setup(form);
    // Three ways of making a window fixed-size are checked: setFixedSize, the fixed-size dialog
    // hint, and the cvFixedBorder property. Each drops Width and Height from the saved names.
    SaveFormToRegistry(&form, kSubKey, "Main");

    Strings names;
    GetRegistryValueNames(HKEY_CURRENT_USER, UserKey(), names);
    EXPECT_EQ(names, c.names);
    // Integers are REG_DWORD (a string read falls back), the caption REG_SZ.
    EXPECT_EQ(GetUserRegistryInteger(kSubKey, "MainLeft", -999), 120);
    // Reading the integer as a string yields the supplied default, so the value is not stored as
    // text. Likewise, the caption read as an integer yields -999.
    EXPECT_EQ(GetUserRegistryString(kSubKey, "MainLeft", "dword"), "dword");
    EXPECT_EQ(GetUserRegistryInteger(kSubKey, "MainTop", -999), 80);
    // The form was never shown, so both State and Visible are 0.
    EXPECT_EQ(GetUserRegistryInteger(kSubKey, "MainState", -999), 0);
    EXPECT_EQ(GetUserRegistryInteger(kSubKey, "MainVisible", -999), 0);
    EXPECT_EQ(GetUserRegistryString(kSubKey, "MainCaption", ""), "Corvane - demo.cvp");
    EXPECT_EQ(GetUserRegistryInteger(kSubKey, "MainCaption", -999), -999);
  }
}

TEST_F(FormsTest, IniLayoutUsesTheSameNamesInTheCallersSection) {
  QWidget form;
  form.setWindowTitle("Receive buffer, node 1");
  form.move(40, 30);
  form.resize(250, 150);
  {
    // The writer above is in its own scope, so its QSettings is destroyed and flushed before this
    // reader opens the file.
    QSettings ini(QString::fromStdString(IniPath()), QSettings::IniFormat);
    SaveFormToInifile(ini, &form, "Windows", "Rx");
  }
  QSettings ini(QString::fromStdString(IniPath()), QSettings::IniFormat);
  ini.beginGroup("Windows");
  // The seven registry names appear again, prefixed with the caller's Rx inside the caller's
  // Windows group.
  EXPECT_EQ(ini.childKeys(), QStringList({"RxCaption", "RxHeight", "RxLeft", "RxState", "RxTop", "RxVisible",
                                          "RxWidth"}));
  EXPECT_EQ(ini.value("RxLeft").toInt(), 40);
  EXPECT_EQ(ini.value("RxHeight").toInt(), 150);
  EXPECT_EQ(ini.value("RxCaption").toString(), "Receive buffer, node 1");
}

TEST_F(FormsTest, RestoredPositionIsPulledOntoTheWorkArea) {
  // Margins: registry 18 + 5 wide, 20 + 5 high; INI 2 × 18 wide, 2 × 20 high.
  const struct {
    const char* name;
    QRect area;
    QPoint stored;
    QPoint registry, ini;
  } cases[] = {
      {"inside", kWorkArea, {200, 150}, {200, 150}, {200, 150}},
      {"far right and below", kWorkArea, {3000, 3000}, {1024 - 23, 768 - 25}, {1024 - 36, 768 - 40}},
      {"negative", kWorkArea, {-50, -7}, {0, 0}, {0, 0}},
      {"offset area, negative", QRect(100, 30, 1024, 768), {-50, 10}, {100, 30}, {100, 30}},
      {"offset area, far right", QRect(100, 30, 1024, 768), {5000, 5000}, {1124 - 23, 798 - 25}, {1124 - 36, 798 - 40}},
      {"area narrower than the margin", QRect(10, 20, 8, 8), {500, 500}, {10, 20}, {10, 20}},
  };
  // Worked clamp with the override sizes. The registry store on the 1024×768 area pulls (3000,
  // 3000) to (1024 − 23, 768 − 25) = (1001, 743); the INI store gives (988, 728). Negative
  // coordinates go to the area's left and top edges. An area narrower than the margin leaves the
  // form at its own top-left corner (10, 20).
  for (const auto& kind : StoreKinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.Name) + ": " + c.name);
      SetWorkAreaOverride(c.area);
      kind.WriteInteger(IniPath(), "Left", c.stored.x());
      kind.WriteInteger(IniPath(), "Top", c.stored.y());
      QWidget form;
      form.resize(300, 200);
      kind.Restore(&form, IniPath());
      // The two stores keep different margins, so the expected point is chosen by store name.
      EXPECT_EQ(form.pos(), std::string(kind.Name) == "registry" ? c.registry : c.ini);
    }
  }
}

TEST_F(FormsTest, StoredSizeAppliesOnlyToSizeableWindowsAndWhenNotNegative) {
  const struct {
    const char* name;
    bool fixed;
    int width, height;
    QSize want;
  } cases[] = {
      {"sizeable", false, 640, 480, {640, 480}},
      {"fixed border ignores the stored size", true, 640, 480, {300, 200}},
      {"negative width keeps the width", false, -1, 480, {300, 480}},
      {"negative height keeps the height", false, 640, -5, {640, 200}},
      {"beyond the desktop is cut to it", false, 2000000000, 2000000000, kWorkArea.size()},
  };
  // The stored size applies only to sizeable forms and per dimension. A negative width or height
  // keeps the form's own value, and 2000000000 is cut to the 1024×768 work area. The position (10,
  // 20) is applied in every case.
  for (const auto& kind : StoreKinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.Name) + ": " + c.name);
      kind.WriteInteger(IniPath(), "Left", 10);
      kind.WriteInteger(IniPath(), "Top", 20);
      kind.WriteInteger(IniPath(), "Width", c.width);
      kind.WriteInteger(IniPath(), "Height", c.height);
      QWidget form;
      if (c.fixed)
        form.setFixedSize(300, 200);
      else
        form.resize(300, 200);
      kind.Restore(&form, IniPath());
      EXPECT_EQ(form.size(), c.want);
      EXPECT_EQ(form.pos(), QPoint(10, 20));
    }
  }
}

TEST_F(FormsTest, SaveThenRestoreGivesBackTheLayout) {
  const struct {
    const char* name;
    bool shown;
    Qt::WindowState state;
  } cases[] = {
      {"visible, normal", true, Qt::WindowNoState},
      {"hidden, normal", false, Qt::WindowNoState},
      {"hidden, maximised", false, Qt::WindowMaximized},
      {"visible, maximised: the normal placement is kept", true, Qt::WindowMaximized},
      {"hidden, minimised", false, Qt::WindowMinimized},
  };
  for (const auto& kind : StoreKinds()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.Name) + ": " + c.name);
      QWidget saved;
      // A non-ASCII dash, quotes and a comma check that the caption survives both stores
      // unchanged.
      saved.setWindowTitle("Status – node \"A\", 500 kbit/s");
      saved.move(130, 70);
      saved.resize(410, 270);
      if (c.shown) saved.show();
      // Position and size are read before the state change, so they are the normal placement; a
      // maximised save must restore these and not the maximised geometry.
      const QPoint pos = saved.pos();
      const QSize size = saved.size();
      saved.setWindowState(c.state);
      // Lets the state change take effect before the layout is saved.
      QCoreApplication::processEvents();
      kind.Save(&saved, IniPath());

      QWidget restored;
      restored.setWindowTitle("untitled");
      restored.move(5, 5);
      restored.resize(100, 100);
      // The target is shown first so that Restore must hide it; the return value carries the saved
      // visibility, and showing is left to the caller.
      restored.show();
      EXPECT_EQ(kind.Restore(&restored, IniPath()), c.shown);
      EXPECT_FALSE(restored.isVisible()) << "showing is the caller's decision";
      // WindowActive is masked out because activation depends on focus, not on the restored
      // layout.
      EXPECT_EQ(restored.windowState() & ~Qt::WindowActive, Qt::WindowStates(c.state));
      EXPECT_EQ(restored.windowTitle(), saved.windowTitle());
      EXPECT_EQ(restored.pos(), pos);
      EXPECT_EQ(restored.size(), size);
    }
  }
}

TEST_F(FormsTest, MissingValuesKeepTheFormsOwnLayout) {
  for (const auto& kind : StoreKinds()) {
    SCOPED_TRACE(kind.Name);
    // A value that is no number counts as missing.
    if (std::string(kind.Name) == "ini") {
      QSettings ini(QString::fromStdString(IniPath()), QSettings::IniFormat);
      ini.setValue("Windows/MainLeft", "left");
    }
    QWidget form;
    form.setWindowTitle("Own title");
    form.move(60, 40);
    form.resize(320, 240);
    form.show();
    // With no usable values, Restore returns true, the visibility the form had before Restore hid
    // it.
    EXPECT_TRUE(kind.Restore(&form, IniPath())) << "the default is the visibility before hiding";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.pos(), QPoint(60, 40));
    EXPECT_EQ(form.size(), QSize(320, 240));
    EXPECT_EQ(form.windowTitle(), "Own title");
    EXPECT_EQ(form.windowState() & ~Qt::WindowActive, Qt::WindowStates(Qt::WindowNoState));
  }
  // A null form restores nothing and returns false.
  EXPECT_FALSE(RestoreFormFromRegistry(nullptr, kSubKey, "Main"));
}

TEST_F(FormsTest, WithoutOverridesTheStyleAndScreenAreAsked) {
  SetWorkAreaOverride(QRect());
  SetTitleBarButtonSizeOverride(QSize());
  QWidget form;
  const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(DesktopWorkArea(&form), screenArea);
  const QSize button = TitleBarButtonSize();
  // The width comes from the style's title-bar button metric, raised to at least 1.
  EXPECT_EQ(button.width(), std::max(QApplication::style()->pixelMetric(QStyle::PM_TitleBarButtonSize), 1));
  EXPECT_GT(button.height(), 0);

  // 100000 lies far right of any screen, so x is clamped to the right edge minus the button width
  // minus 5, the registry margin with real sizes.
  SetUserRegistryInteger(kSubKey, "MainLeft", 100000);
  RestoreFormFromRegistry(&form, kSubKey, "Main");
  EXPECT_EQ(form.x(), screenArea.x() + screenArea.width() - button.width() - 5);
}

// ---- List boxes ---------------------------------------------------------------------------

Strings Items(const QListWidget& box) {
  // Item texts in row order, as UTF-8 strings.
  Strings items;
  for (int i = 0; i < box.count(); ++i) items.push_back(box.item(i)->text().toStdString());
  return items;
}

Strings Selected(const QListWidget& box) {
  Strings items;
  for (int i = 0; i < box.count(); ++i)
    if (box.item(i)->isSelected()) items.push_back(box.item(i)->text().toStdString());
  return items;
}

void Fill(QListWidget& box, const Strings& items) {
  for (const auto& s : items) box.addItem(QString::fromStdString(s));
}

// Clipboard text is compared as UTF-8 bytes so CR/LF layout is checked exactly.
std::string ClipboardBytes() { return QGuiApplication::clipboard()->text().toStdString(); }

void SetClipboardBytes(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

TEST_F(FormsTest, PasteInsertsCompleteLinesAtTheCurrentRowInReverseOrder) {
  const struct {
    const char* name;
    Strings before;
    int current;
    std::string clipboard;
    Strings after;
  } cases[] = {
      {"into an empty box", {}, -1, "a\r\nb\r\n", {"b", "a"}},
      {"text after the last CR is dropped", {}, -1, "a\r\nb", {"a"}},
      {"no CR at all", {"x"}, -1, "abc", {"x"}},
      {"at the current row", {"x", "y", "z"}, 1, "a\r\nb\r\n", {"x", "b", "a", "y", "z"}},
      {"no current row means the top", {"x", "y"}, -1, "a\r\n", {"a", "x", "y"}},
      {"CR without LF ends a line too", {}, -1, "a\rb\r", {"b", "a"}},
      {"empty lines are items", {}, -1, "\r\n\r\n", {"", ""}},
      {"non-ASCII text", {}, -1, "Übertragung\r\n", {"Übertragung"}},
  };
  // Each line ends at a CR, with or without LF, and is inserted at the current row (or row 0 when
  // there is none), so the first line ends lowest. "a\r\nb\r\n" pasted at row 1 of x, y, z gives
  // x, b, a, y, z. Text after the last CR is dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QListWidget box;
    Fill(box, c.before);
    box.setCurrentRow(c.current);
    SetClipboardBytes(c.clipboard);
    PasteToListbox(&box);
    EXPECT_EQ(Items(box), c.after);
  }
}

TEST_F(FormsTest, PasteWithoutTextOnTheClipboardChangesNothing) {
  // The clipboard takes ownership of the QMimeData. Only a non-text format is offered, so there is
  // no text to paste; a null box is accepted too.
  auto* mime = new QMimeData;
  mime->setData("application/x-corvane-frame", QByteArray("\x01\x02\r\n", 4));
  QGuiApplication::clipboard()->setMimeData(mime);
  QListWidget box;
  Fill(box, {"x"});
  PasteToListbox(&box);
  EXPECT_EQ(Items(box), Strings{"x"});
  PasteToListbox(nullptr);
}

TEST_F(FormsTest, PasteReadsNoMoreThanTheBufferHolds) {
  const struct {
    const char* name;
    int lineBytes;  // line text + CR LF
    int lines;
    int wantItems;
  } cases[] = {
      // 5954 × 11 = 65494 bytes; the 5955th line is cut by the 65 500-byte limit.
      {"limit inside a line", 11, 7000, 5954},
      // 3853 × 17 = 65501: the limit falls between the last CR and its LF.
      {"limit between CR and LF", 17, 4000, 3853},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < c.lines; ++i) {
      std::string line = std::to_string(i);
      // Each line is its index zero-padded to lineBytes − 2 digits, so every line has the same
      // length and its number tells its original position.
      line.insert(0, static_cast<size_t>(c.lineBytes - 2) - line.size(), '0');
      text += line + "\r\n";
    }
    SetClipboardBytes(text);
    QListWidget box;
    PasteToListbox(&box);
    ASSERT_EQ(box.count(), c.wantItems);
    EXPECT_EQ(box.item(0)->text().toInt(), c.wantItems - 1);
    EXPECT_EQ(box.item(box.count() - 1)->text().toInt(), 0);
  }
}

TEST_F(FormsTest, CopyPutsItemsWithCrLfOnTheClipboard) {
  const struct {
    const char* name;
    bool selectedOnly, cut;
    std::string clipboard;
    Strings left;
  } cases[] = {
      {"all", false, false, "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
      {"selected only", true, false, "a\r\nc\r\n", {"a", "b", "c"}},
      {"cut selected", true, true, "a\r\nc\r\n", {"b"}},
      {"cut all", false, true, "a\r\nb\r\nc\r\n", {}},
  };
  // Every copied item is followed by CR LF, including the last, and a cut removes exactly the
  // copied items.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QListWidget box;
    box.setSelectionMode(QAbstractItemView::MultiSelection);
    Fill(box, {"a", "b", "c"});
    box.item(0)->setSelected(true);
    box.item(2)->setSelected(true);
    CopyFromListbox(&box, c.selectedOnly, c.cut);
    EXPECT_EQ(ClipboardBytes(), c.clipboard);
    EXPECT_EQ(Items(box), c.left);
  }
}

TEST_F(FormsTest, CopyStopsWithANoteWhenItRunsOutOfSpace) {
  // The copy space is 65000 bytes including each CR LF. A 64998-byte item plus CR LF fits exactly,
  // while 64999 plus CR LF does not and nothing is copied.
  const std::string note = "Sorry, I've run out of space!";
  const struct {
    const char* name;
    std::vector<size_t> itemBytes;
    size_t copied;  // items that reach the clipboard
  } cases[] = {
      {"item filling the space exactly", {64998}, 1},
      {"item one byte too long", {64999}, 0},
      // 64 × 1002 = 64128 bytes; the 65th item would need 65130.
      {"many items", std::vector<size_t>(70, 1000), 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QListWidget box;
    std::string expected;
    for (size_t i = 0; i < c.itemBytes.size(); ++i) {
      std::string item = std::to_string(i);
      // Each item starts with its index and is padded with 'x' to the exact length, so "64x" marks
      // item 64.
      item += std::string(c.itemBytes[i] - item.size(), 'x');
      box.addItem(QString::fromStdString(item));
      if (i < c.copied) expected += item + "\r\n";
    }
    // The note follows the last copied item only when some item did not fit.
    if (c.copied < c.itemBytes.size()) expected += note;

    CopyFromListbox(&box, false, true);
    EXPECT_EQ(ClipboardBytes(), expected);
    // Only what reached the clipboard is cut; the rest stays in the box.
    ASSERT_EQ(static_cast<size_t>(box.count()), c.itemBytes.size() - c.copied);
    if (box.count() > 0) {
      // The first item left in the box must be the first one that was not copied.
      EXPECT_EQ(box.item(0)->text().toStdString().rfind(std::to_string(c.copied) + "x", 0), 0u);
    }
  }
}

// The centre of an item, or a point below the last one, in viewport coordinates.
QPoint ItemPoint(QListWidget& box, int row) { return box.visualItemRect(box.item(row)).center(); }
// Near the bottom of a 300-pixel-high viewport, well below the four items.
QPoint BelowItems(QListWidget& box) { return {5, box.viewport()->height() - 3}; }

TEST_F(FormsTest, DragWithinABoxMovesTheCurrentItem) {
  const struct {
    const char* name;
    QAbstractItemView::SelectionMode mode;
    int current;
    int dropRow;  // -1: below the last item
    Strings after;
    Strings selected;
    int currentAfter;
  } cases[] = {
      {"onto the empty area below", QAbstractItemView::SingleSelection, 1, -1, {"a", "c", "d", "b"}, {"b"}, 3},
      {"onto an item above", QAbstractItemView::SingleSelection, 2, 0, {"c", "a", "b", "d"}, {"c"}, 0},
      {"multi-select: moved item is selected", QAbstractItemView::MultiSelection, 0, 2, {"b", "c", "a", "d"},
       {"a", "d"}, -2},
      {"extended: other selections stay", QAbstractItemView::ExtendedSelection, 0, -1, {"b", "c", "d", "a"},
       {"d", "a"}, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QListWidget box;
    box.resize(200, 300);
    box.setSelectionMode(c.mode);
    Fill(box, {"a", "b", "c", "d"});
    box.show();
    // NoUpdate moves the current row without selecting it. Single selection then selects it, while
    // the multi modes select row 3 besides, to show how other selections fare.
    box.setCurrentRow(c.current, QItemSelectionModel::NoUpdate);
    if (c.mode == QAbstractItemView::SingleSelection)
      box.setCurrentRow(c.current);
    else
      box.item(3)->setSelected(true);
    // Dropping row 1 (b) below the items gives a, c, d, b, with b current at row 3. A currentAfter
    // of −2 means the current row is not checked.
    const QPoint at = c.dropRow >= 0 ? ItemPoint(box, c.dropRow) : BelowItems(box);
    LBDragDrop(&box, &box, at.x(), at.y());
    EXPECT_EQ(Items(box), c.after);
    Strings selected = Selected(box);
    Strings want = c.selected;
    std::sort(selected.begin(), selected.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(selected, want);
    if (c.currentAfter != -2) { EXPECT_EQ(box.currentRow(), c.currentAfter); }
  }
}

TEST_F(FormsTest, DragBetweenBoxesCopiesTheSelectionInReverseOrder) {
  const struct {
    const char* name;
    QAbstractItemView::SelectionMode sourceMode;
    std::vector<int> selectRows;
    int dropRow;  // -1: below the last item
    Strings target;
  } cases[] = {
      {"onto an item", QAbstractItemView::MultiSelection, {1, 3}, 1, {"x", "d", "b", "y"}},
      {"below the last item appends", QAbstractItemView::ExtendedSelection, {0, 1, 2}, -1,
       {"x", "y", "c", "b", "a"}},
      {"single-select source", QAbstractItemView::SingleSelection, {2}, 0, {"c", "x", "y"}},
      {"nothing selected", QAbstractItemView::MultiSelection, {}, 0, {"x", "y"}},
  };
  // Selected source items are copied into the target, each inserted at the drop row, which
  // reverses their order: b and d dropped on row 1 of x, y give x, d, b, y. The source keeps its
  // items but loses its selection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QListWidget source, target;
    source.setSelectionMode(c.sourceMode);
    Fill(source, {"a", "b", "c", "d"});
    Fill(target, {"x", "y"});
    target.resize(200, 300);
    target.show();
    for (int row : c.selectRows) {
      if (c.sourceMode == QAbstractItemView::SingleSelection)
        source.setCurrentRow(row);
      else
        source.item(row)->setSelected(true);
    }
    const QPoint at = c.dropRow >= 0 ? ItemPoint(target, c.dropRow) : BelowItems(target);
    LBDragDrop(&target, &source, at.x(), at.y());
    EXPECT_EQ(Items(target), c.target);
    EXPECT_EQ(Items(source), (Strings{"a", "b", "c", "d"})) << "a drop between boxes copies";
    EXPECT_TRUE(Selected(source).empty());
    if (c.sourceMode == QAbstractItemView::SingleSelection) { EXPECT_EQ(source.currentRow(), -1); }
  }
}

TEST_F(FormsTest, DropIgnoresObjectsThatAreNotListBoxes) {
  QListWidget box;
  Fill(box, {"a", "b"});
  box.setCurrentRow(0);
  QObject other;
  // A non-list object on either side, or a null target, leaves the box unchanged; an empty box
  // dropped onto itself stays empty.
  LBDragDrop(&box, &other, 1, 1);
  LBDragDrop(&other, &box, 1, 1);
  LBDragDrop(nullptr, &box, 1, 1);
  EXPECT_EQ(Items(box), (Strings{"a", "b"}));
  QListWidget empty;
  LBDragDrop(&empty, &empty, 1, 1);
  EXPECT_EQ(empty.count(), 0);
}

// Runs the event loop until `done` holds or `ms` milliseconds have passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
  // Events are processed in slices of up to 5 ms until the condition holds or the time is up; the
  // final call reports the state at the end.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// A style whose tool tips wake up only after a long delay: a tip that shows within a fraction
// of it was shown by the list view's own handling, however slow the machine is.
class TSlowTipStyle : public QProxyStyle {
public:
  // A wake-up delay of 30 seconds; the test allows a third of it, so only the helper's own
  // handling can show a tip in time.
  static constexpr int kDelayMs = 30000;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return kDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

TEST_F(FormsTest, ListViewTipsAppearWithoutTheUsualDelay) {
  QListWidget view;
  auto* slow = new TSlowTipStyle;
  // Parented to the view so the style is freed with it.
  slow->setParent(&view);
  view.setStyle(slow);
  view.resize(200, 200);
  Fill(view, {"with tip", "without tip"});
  view.item(0)->setToolTip("Identifier 0x123, 8 bytes");
  EnableTooltipsForListView(&view);
  EnableTooltipsForListView(&view);
  // The second call must not install a second handler: exactly one child named ListViewTooltips
  // exists.
  EXPECT_EQ(view.findChildren<QObject*>("ListViewTooltips").size(), 1);
  view.show();

  const int limit = TSlowTipStyle::kDelayMs / 3;
  // A move to the centre of item 0, with the global position mapped from the viewport.
  QMouseEvent move(QEvent::MouseMove, ItemPoint(view, 0), view.viewport()->mapToGlobal(ItemPoint(view, 0)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &move);
  EXPECT_TRUE(WaitFor([] { return QToolTip::isVisible(); }, limit));
  EXPECT_EQ(QToolTip::text(), "Identifier 0x123, 8 bytes");

  QMouseEvent moveOff(QEvent::MouseMove, ItemPoint(view, 1), view.viewport()->mapToGlobal(ItemPoint(view, 1)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &moveOff);
  // Moving onto the item without a tip must hide the shown tip.
  EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }, limit));
  // Hidden explicitly so no tip lingers into later tests.
  QToolTip::hideText();
}

// ---- Bitmaps ------------------------------------------------------------------------------

QImage Filled(int width, int height, QRgb color, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(color);
  return image;
}

TEST_F(FormsTest, FixupBitmapAndsTheMaskThenXorsTheImage) {
  const QRgb background = qRgb(0x12, 0x34, 0x56);
  const struct {
    const char* name;
    QRgb image, mask;
  } cases[] = {
      {"transparent: white mask, black image", qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {"opaque: black mask, red image", qRgb(255, 0, 0), qRgb(0, 0, 0)},
      {"inverting: white mask, white image", qRgb(255, 255, 255), qRgb(255, 255, 255)},
      {"mixed bits", qRgb(0x0F, 0xF0, 0x33), qRgb(0xF0, 0x0F, 0xCC)},
  };
  // The source holds two square cells side by side, first the image and then the mask; each
  // destination pixel becomes (dest AND mask) XOR image. A white mask with a black image leaves
  // the background, a black mask shows the image, and white over white inverts the background.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two 2×2 cells: image, then mask; a third column of dest lies outside the cell.
    QImage source(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) source.setPixel(x, y, x < 2 ? c.image : c.mask);
    QImage dest = Filled(3, 2, background);
    FixupBitmap(source, dest);
    // Only the RGB bits are combined; alpha is forced to 0xFF.
    const QRgb want = 0xFF000000u | (((background & c.mask) ^ c.image) & 0xFFFFFFu);
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(dest.pixel(0, y), want);
      EXPECT_EQ(dest.pixel(1, y), want);
      // The destination is wider than one cell, so its third column must stay untouched.
      EXPECT_EQ(dest.pixel(2, y), background | 0xFF000000u) << "outside the cell";
    }
  }
}

TEST_F(FormsTest, FixupBitmapKeepsTheDestinationsFormatAndHandlesOddSources) {
  const QRgb background = qRgb(0x12, 0x34, 0x56);
  {
    SCOPED_TRACE("ARGB destination stays opaque");
    QImage source(4, 2, QImage::Format_RGB32);
    // Black image and black mask give black, written without changing the destination's ARGB
    // format or opacity.
    source.fill(qRgb(0, 0, 0));  // black mask and image: the glyph is black
    QImage dest = Filled(2, 2, background, QImage::Format_ARGB32);
    FixupBitmap(source, dest);
    EXPECT_EQ(dest.format(), QImage::Format_ARGB32);
    EXPECT_EQ(dest.pixel(0, 0), qRgb(0, 0, 0));
  }
  {
    SCOPED_TRACE("one cell is copied as it is");
    QImage dest = Filled(2, 2, background);
    // A source that is only one square cell is copied as it is.
    FixupBitmap(Filled(2, 2, qRgb(1, 2, 3)), dest);
    EXPECT_EQ(dest.pixel(1, 1), qRgb(1, 2, 3));
  }
  {
    SCOPED_TRACE("three cells: the third is not used");
    // Image black and mask white leave the background, so the third cell must play no part.
    QImage source(6, 2, QImage::Format_RGB32);
    const QRgb cells[3] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(9, 9, 9)};  // image, mask, unused
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 6; ++x) source.setPixel(x, y, cells[x / 2]);
    QImage dest = Filled(2, 2, background);
    FixupBitmap(source, dest);
    EXPECT_EQ(dest.pixel(1, 1), background);
  }
  // A source narrower than its height, or an empty one, leaves the destination unchanged.
  for (const auto& [name, source] : {std::pair{"narrower than high", Filled(1, 2, qRgb(1, 2, 3))},
                                     std::pair{"empty", QImage()}}) {
    SCOPED_TRACE(name);
    QImage dest = Filled(2, 2, background);
    FixupBitmap(source, dest);
    EXPECT_EQ(dest.pixel(0, 0), background);
  }
  {
    SCOPED_TRACE("pixmaps");
    // White image and white mask over pixmaps must invert the background, just as with images.
    QPixmap source = QPixmap::fromImage(Filled(4, 2, qRgb(255, 255, 255)));
    QPixmap dest = QPixmap::fromImage(Filled(2, 2, background));
    FixupBitmap(source, dest);
    EXPECT_EQ(dest.toImage().pixel(0, 0), 0xFF000000u | (~background & 0xFFFFFFu));
  }
}

// ---- Message box tied to a help topic -----------------------------------------------------

TEST_F(FormsTest, MessageDlgExFormatsTheTextAndAsksWithTheTemporaryHelpItem) {
  CvTest::TScriptedDialogs dialogs;
  // The third answer serves the "not found" box that the help lookup at the end shows.
  dialogs.Answer(mrYes).Answer(mrOk).Answer(mrOk);

  // The format form fills %d and %s from the arguments and turns %% into %, giving "Port 3 of COM1
  // is busy 100%".
  EXPECT_EQ(MessageDlgEx(mtConfirmation, {mbYes, mbNo, mbHelp}, "Port settings", "Port %d of %s is %s%%", 3,
                         "COM1", "busy 100"),
            mrYes);
  // Without arguments, the text is used literally, so its % stays as it is.
  EXPECT_EQ(MessageDlgEx("Load 100% done", mtInformation, {mbOK}, "Loading"), mrOk);

  ASSERT_EQ(dialogs.Requests().size(), 2u);
  const auto& r = dialogs.Requests()[0];
  EXPECT_EQ(r.Kind, TDialogKind::MessageBox);
  EXPECT_EQ(r.Text, "Port 3 of COM1 is busy 100%");
  EXPECT_EQ(r.Type, mtConfirmation);
  EXPECT_EQ(r.Buttons, (TMsgDlgButtons{mbYes, mbNo, mbHelp}));
  // Context −1 in the request stands for the temporary help item named by the topic argument.
  EXPECT_EQ(r.HelpContext, -1);
  EXPECT_EQ(dialogs.Requests()[1].Text, "Load 100% done") << "a plain text is not a format";
  EXPECT_EQ(dialogs.Requests()[1].HelpContext, -1);

  // Help context -1 now looks up the last topic; without help pages that ends in the
  // "not found" message naming it.
  Htmlhelpapi::HtmlHelpContext(-1);
  EXPECT_EQ(dialogs.Texts().back(), "Topic \"Loading\" not found.");
}

// ---- File dialogs -------------------------------------------------------------------------

TEST_F(FormsTest, FileDialogFiltersBecomeQtNameFilters) {
  const struct {
    const char* name;
    std::string filter;
    Strings nameFilters;
  } cases[] = {
      {"two pairs", "Project files|*.cvc|All files|*.*", {"Project files (*.cvc)", "All files (*.*)"}},
      {"several patterns", "Images|*.bmp;*.png|", {"Images (*.bmp *.png)"}},
      {"none", "", {}},
      {"description without pattern", "Hex|*.hex|Dangling", {"Hex (*.hex)"}},
      {"empty field ends the list", "A||B|*.b", {}},
  };
  // Each "description|patterns" pair becomes "description (patterns)", with ';' between patterns
  // turned into spaces. A description without a pattern is dropped, and an empty field ends the
  // list, so "A||B|*.b" gives no filters. The raw filter string is still passed along.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CvTest::TScriptedDialogs dialogs;
    dialogs.AnswerFile(mrCancel);
    std::string name;
    bool readOnly = true;
    EXPECT_FALSE(OpenFileDialog(nullptr, c.filter, "cvc", name, readOnly));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].NameFilters, c.nameFilters);
    EXPECT_EQ(dialogs.Requests()[0].Filter, c.filter);
  }
  CvTest::TScriptedDialogs dialogs;
  dialogs.AnswerFile(mrCancel);
  std::string name;
  const std::string longFilter = "Long|" + std::string(300, 'p');
  SaveFileDialog(nullptr, longFilter, "", name, "");
  // Filters longer than 255 bytes reach the dialog cut to their first 255.
  EXPECT_EQ(dialogs.Requests().at(0).Filter, longFilter.substr(0, 255));
}

TEST_F(FormsTest, OpenAndSaveDialogsReturnTheChosenNameOrLeaveTheOldOne) {
  // "/data/" plus 295 bytes is 301 bytes, one over the 300-byte name limit, so that choice is
  // refused and the old name kept.
  const std::string longName = "/data/" + std::string(295, 'n');
  const struct {
    const char* name;
    bool open;
    Utils::TDialogResult answer;
    bool result;
    std::string fileName;
    bool readOnly;
  } cases[] = {
      {"open, read-only ticked", true, {mrOk, "/data/b.cvc", true}, true, "/data/b.cvc", true},
      {"open, not ticked", true, {mrOk, "/data/b.cvc", false}, true, "/data/b.cvc", false},
      {"open cancelled", true, {mrCancel, "", true}, false, "/data/a.cvc", false},
      {"open, name too long", true, {mrOk, longName, false}, false, "/data/a.cvc", false},
      {"save", false, {mrOk, "/data/c.cvc", false}, true, "/data/c.cvc", false},
      {"save cancelled", false, {mrCancel, "", false}, false, "/data/a.cvc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CvTest::TScriptedDialogs dialogs;
    dialogs.AnswerFile(c.answer.ModalResult, c.answer.FileName, c.answer.ReadOnly);
    std::string name = "/data/a.cvc";
    // Starts as the opposite of the expected value, so each case proves the flag was written;
    // cancelled and refused opens leave it false.
    bool readOnly = !c.readOnly;
    const bool result = c.open ? OpenFileDialog(nullptr, "Projects|*.cvc", ".cvc", name, readOnly)
                               : SaveFileDialog(nullptr, "Projects|*.cvc", ".cvc", name, "/data/projects");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(name, c.fileName);
    if (c.open) { EXPECT_EQ(readOnly, c.readOnly); }

    const auto& r = dialogs.Requests().at(0);
    EXPECT_EQ(r.Kind, c.open ? TDialogKind::OpenFile : TDialogKind::SaveFile);
    EXPECT_EQ(r.FileName, "/data/a.cvc");
    // The ".cvc" passed in arrives as "cvc", without its leading dot.
    EXPECT_EQ(r.DefaultExt, "cvc");
    EXPECT_EQ(r.ShowReadOnly, c.open);
    EXPECT_EQ(r.FileMustExist, c.open);
    EXPECT_EQ(r.OverwritePrompt, !c.open);
    EXPECT_EQ(r.InitialDir, c.open ? "" : "/data/projects");
  }
  EXPECT_TRUE(IsWin2K());
}

TEST_F(FormsTest, FileDialogStartsWithAtMost300Bytes) {
  CvTest::TScriptedDialogs dialogs;
  dialogs.AnswerFile(mrCancel);
  // "ä" is two bytes; the cut must not split it.
  std::string name = "/" + std::string(298, 'n') + "ä";
  bool readOnly = false;
  // "/" plus 298 bytes is 299; the two-byte "ä" would reach 301, and cutting at 300 would split
  // it, so the name is cut to 299 bytes.
  OpenFileDialog(nullptr, "", "", name, readOnly);
  EXPECT_EQ(dialogs.Requests().at(0).FileName, "/" + std::string(298, 'n'));
}

// The real dialogs, driven the way a user would: the test waits for the modal dialog,
// fills it in and accepts it.
class RealFileDialog : public FormsTest {
protected:
  // Calls `act` with the next modal widget of type T as soon as it is shown. The waiting
  // ends with `context` (a dialog that is closed without showing T) or after two seconds,
  // so that a dialog that never comes cannot answer a later test's.
  template <typename T>
  static void WhenShown(std::function<void(T*)> act, QObject* context = qApp, int attempts = 200) {
    // Retries every 10 ms for up to 200 attempts, about two seconds. Tying the timer to context
    // drops pending retries once that object is destroyed.
    QTimer::singleShot(10, context, [act, context, attempts] {
      auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
      if (widget != nullptr)
        act(widget);
      else if (attempts > 1)
        WhenShown<T>(act, context, attempts - 1);
    });
  }

  // Types a name into the dialog's file-name field and accepts, as a user pressing Enter
  // would (selectFile() leaves a field that has the focus alone). Returns whether the
  // dialog closed; one that stayed open is cancelled, so that a failing test never hangs.
  static bool TypeAndAccept(QFileDialog* dialog, const std::string& name) {
    // Found by its object name inside QFileDialog's own, non-native widget.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (edit == nullptr) {
      ADD_FAILURE() << "no file-name field";
      dialog->reject();
      return false;
    }
    edit->setText(QString::fromStdString(name));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, protected there
    // A dialog still visible after accept refused the name; cancelling it ends the modal call.
    if (!dialog->isVisible()) return true;
    dialog->reject();
    return false;
  }
};

TEST_F(RealFileDialog, OpenReturnsTheChosenExistingFileAndTheReadOnlyBox) {
  const std::string file = TempDir() + "/demo.cvc";
  CvTest::WriteFileBytes(file, "{}");
  bool hadCheckBox = false;
  QStringList filters;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    auto* box = dialog->findChild<QCheckBox*>("ReadOnlyCheckBox");
    // The read-only box must exist and be visible for an open dialog.
    hadCheckBox = box != nullptr && box->isVisible();
    if (box != nullptr) box->setChecked(true);
    TypeAndAccept(dialog, file);
  });
  std::string name;
  bool readOnly = false;
  EXPECT_TRUE(OpenFileDialog(nullptr, "Projects|*.cvc|All files|*", "cvc", name, readOnly));
  EXPECT_EQ(name, file);
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(hadCheckBox);
  EXPECT_EQ(filters, QStringList({"Projects (*.cvc)", "All files (*)"}));
}

TEST_F(RealFileDialog, OpenRefusesAMissingFileAndCancelKeepsTheName) {
  bool stillOpen = false;
  bool warned = false;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    // The warning for the missing file appears while the file dialog is open; tied to the dialog,
    // the wait ends when the dialog closes without one.
    WhenShown<QMessageBox>(
        [&](QMessageBox* box) {
          warned = true;
          box->accept();
        },
        dialog);
    // TypeAndAccept returns false when the dialog stayed open, which is the refusal expected here.
    stillOpen = !TypeAndAccept(dialog, TempDir() + "/missing.cvc");
  });
  std::string name = "previous.cvc";
  bool readOnly = true;
  EXPECT_FALSE(OpenFileDialog(nullptr, "", "", name, readOnly));
  EXPECT_TRUE(warned);
  EXPECT_TRUE(stillOpen) << "a file that does not exist cannot be opened";
  EXPECT_EQ(name, "previous.cvc");
  // A cancelled open still clears the read-only flag, matching the scripted cancel case.
  EXPECT_FALSE(readOnly);
}

TEST_F(RealFileDialog, SaveStartsInTheInitialFolderAddsTheExtensionAndAsksBeforeReplacing) {
  QString directory;
  bool hasReadOnlyBox = true;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    directory = dialog->directory().absolutePath();
    hasReadOnlyBox = dialog->findChild<QCheckBox*>("ReadOnlyCheckBox") != nullptr;
    // A bare name typed here is resolved in the initial folder and gets the default extension,
    // giving new.cvc.
    TypeAndAccept(dialog, "new");
  });
  std::string name;
  EXPECT_TRUE(SaveFileDialog(nullptr, "Projects|*.cvc", "cvc", name, TempDir()));
  EXPECT_EQ(directory.toStdString(), TempDir());
  EXPECT_FALSE(hasReadOnlyBox);
  EXPECT_EQ(name, TempDir() + "/new.cvc");

  const std::string existing = TempDir() + "/old.cvc";
  CvTest::WriteFileBytes(existing, "{}");
  QString question;
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    WhenShown<QMessageBox>(
        [&](QMessageBox* box) {
          question = box->text();
          // Yes to the replace question lets the save proceed, and the name returned is the
          // existing file's full path.
          box->button(QMessageBox::Yes)->click();
        },
        dialog);
    TypeAndAccept(dialog, "old");
  });
  name.clear();
  EXPECT_TRUE(SaveFileDialog(nullptr, "Projects|*.cvc", "cvc", name, TempDir()));
  EXPECT_EQ(name, existing);
  EXPECT_TRUE(question.contains("old.cvc")) << question.toStdString();
}

}  // namespace
