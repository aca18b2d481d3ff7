// Every plug-in window of the three shipped packages, loaded as the main program loads them,
// and the pages and dialogs they open, used from the keyboard: Tab visits the controls in
// reading order, no two captions of one window share an accelerator key, and no caption is
// cut off.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/kernel/Cvkernel.h"
#include "tests/support/package_loader.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/forms.h"

namespace {

QString Name(const QWidget* widget) {
  if (!widget->objectName().isEmpty()) return widget->objectName();
  return QString::fromLatin1(widget->metaObject()->className());
}

// The controls Tab reaches, in the order it reaches them, starting after the window itself;
// disabled ones too, as they are where Tab goes once they are enabled.
QStringList TabChain(QWidget* window) {
  QStringList chain;
  std::set<QWidget*> seen;
  for (QWidget* w = window->nextInFocusChain(); w != window && seen.insert(w).second; w = w->nextInFocusChain()) {
    if (w->window() != window || w->focusProxy() != nullptr) continue;
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window)) continue;
    chain << Name(w);
  }
  return chain;
}

// Text that a label or button shows cut off: the control is narrower or lower than its text
// needs. Empty when every caption of the window fits.
QStringList CutTexts(QWidget* window) {
  QStringList cut;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() != window || !w->isVisibleTo(window)) continue;
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->wordWrap()) text = label->text();
    if (text.isEmpty()) continue;
    const QSize needed = w->minimumSizeHint().expandedTo(w->sizeHint());
    if (w->width() < needed.width() || w->height() < needed.height())
      cut << QStringLiteral("%1 (%2x%3 of %4x%5)")
                 .arg(Name(w))
                 .arg(w->width())
                 .arg(w->height())
                 .arg(needed.width())
                 .arg(needed.height());
  }
  return cut;
}

// The accelerator key of a caption ("&Read" → 'r'), 0 when it has none ("&&" is a literal &).
QChar Accelerator(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toLower();
  }
  return QChar();
}

// Every accelerator key of the captions the window shows now, with the controls that carry it.
std::map<QChar, QStringList> Accelerators(QWidget* window) {
  std::map<QChar, QStringList> keys;
  const auto add = [&](const QString& caption, const QString& owner) {
    const QChar key = Accelerator(caption);
    if (!key.isNull()) keys[key] << owner;
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() != window || !w->isVisibleTo(window)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text(), Name(w));
    if (auto* label = qobject_cast<QLabel*>(w)) add(label->text(), Name(w));
    if (auto* group = qobject_cast<QGroupBox*>(w)) add(group->title(), Name(w));
    if (auto* bar = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < bar->count(); ++i) add(bar->tabText(i), Name(w) + "[" + QString::number(i) + "]");
  }
  return keys;
}

class TWindowKeyboardTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
    EXPECT_EQ(CvTest::LoadPackage(CV_MCPIC_PACKAGE), "");
    EXPECT_EQ(CvTest::LoadPackage(CV_TRACE_PACKAGE), "");
    EXPECT_EQ(CvTest::LoadPackage(CV_SOCKETCAN_PACKAGE), "");
  }
  void SetUp() override {
    FMain = new QMainWindow;
    FManager = new TProjectManager(FMain);
    FManager->SetMainWindow(FMain);
    MenuManager->SetOwner(FMain);
  }
  void TearDown() override {
    FManager->CloseProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete FManager;
    delete FMain;
    DispatchPendingQueues();
  }

  CvTest::TScriptedDialogs FDialogs;
  QMainWindow* FMain = nullptr;
  TProjectManager* FManager = nullptr;
};

TEST_F(TWindowKeyboardTest, TabFollowsReadingOrderAndAcceleratorsAreUnique) {
  const QStringList data = {"Data0", "Data1", "Data2", "Data3", "Data4", "Data5", "Data6", "Data7"};
  const QStringList leds = {"LEDButton7", "LEDButton6", "LEDButton5", "LEDButton4",
                            "LEDButton3", "LEDButton2", "LEDButton1", "LEDButton0"};
  // Every window of the packages, with the controls of its first page in reading order: rows
  // from top to bottom, left to right within a row, a column group read down before the next.
  const std::map<std::string, QStringList> expected = {
      {"TMCPicMainWindow", {"ResetBoardBtn", "SerGarMemo"}},
      {"TMCPicOptionsForm",
       {"FreqIntEdit", "COMBRateComboBox", "PortAddrComboBox", "PIC18C658Reset", "OkBtn", "CancelBtn"}},
      {"TMCPicCanController", {"qt_tabwidget_tabbar", "OnBusBtn", "OffBusBtn", "ClearBtn"}},
      {"TMCPicConfigWindow", {"RegisterMap1", "OperationMode", "ReadBtn", "WriteBtn"}},
      {"TMCPicPhysicalWindow",
       {"RegisterMap1", "BRP", "SJW", "PropSeg", "PhaseSeg1", "Samples", "PhaseSeg2", "ConfigModeBox", "ReadBtn",
        "WriteBtn"}},
      {"TMCPicFilterWindow",
       {"RXM0", "RXF0", "RXF1", "RXM1", "RXF2", "RXF3", "RXF4", "RXF5", "TestId", "TestBtn1", "TestBtn2",
        "ConfigModeBox", "ReadBtn", "WriteBtn"}},
      {"TMCPicReceiveWindow",
       QStringList{"RegisterMap1", "RxBuffer", "CANid", "DLC"} + data + QStringList{"ReadBtn", "WriteBtn"}},
      {"TMCPicTransmitWindow",
       QStringList{"RegisterMap1", "TxBuffer", "CANid", "DLC"} + data + QStringList{"ReadBtn", "WriteBtn"}},
      {"TMCPicStatusWindow", {"RxOvr0", "ReadBtn", "RxOvr1"}},
      {"TMCPicEvalMCU1",
       leds + QStringList{"Btn0", "Btn1", "LCDDisp", "OutTextEdit", "ClearBitBtn", "SendBitBtn", "EEAdEdit", "C0",
                          "C1", "C2", "C3", "C4", "BitBtn1", "BitBtn2"}},
      {"TMCPicEvalMCU2", leds + QStringList{"Btn2", "Btn3"}},
      {"TMCPicEvalMCU3", leds + QStringList{"PotValue", "pollCheckBox", "countLedCheckBox"}},
      {"TTraceWindow",
       {"ModeCombo", "TimeModeCombo", "PauseBtn", "ClearBtn", "FormatterCombo", "ConfigureBtn", "CopyBtn",
        "ExportBtn", "RecordBtn", "IdFilterEdit", "DirectionCombo", "ColumnsBtn", "MessageGrid", "RingSizeSpin"}},
      {"TTransmitWindow", {"AddBtn", "DuplicateBtn", "RemoveBtn", "SendBtn", "RowsGrid"}},
      {"TLogPlayerWindow", {"FileEdit", "OpenBtn", "SpeedCombo", "LoopCheck", "PlayBtn", "PauseBtn", "StopBtn"}},
      {"TSocketCanWindow", {"InterfaceCombo", "RefreshBtn", "BitRateCombo", "OnBusBtn", "OffBusBtn", "ClearBtn"}},
  };
  const auto check = [](QWidget* window, const QStringList* want) {
    window->show();
    QCoreApplication::processEvents();
    const QStringList chain = TabChain(window);
    QStringList placed;
    for (const QString& name : chain) {
      QWidget* w = window->findChild<QWidget*>(name);
      if (w == nullptr) { placed << name; continue; }
      const QPoint at = w->mapTo(window, QPoint(0, 0));
      placed << QStringLiteral("%1@%2,%3").arg(name).arg(at.x()).arg(at.y());
    }
    EXPECT_TRUE(want != nullptr && *want == chain) << "Tab order: " << placed.join(", ").toStdString();
    for (const auto& [key, owners] : Accelerators(window))
      EXPECT_EQ(owners.size(), 1) << "'" << QString(key).toStdString() << "': " << owners.join(", ").toStdString();
    EXPECT_EQ(CutTexts(window), QStringList());
  };
  for (const TPluginWindowClass* windowClass : RegisteredPluginClasses()) {
    const std::string className = windowClass->ClassName();
    SCOPED_TRACE(className);
    TPluginWindow* window = FManager->AddWindow(className);
    ASSERT_NE(window, nullptr);
    const auto found = expected.find(className);
    check(window, found != expected.end() ? &found->second : nullptr);
  }

  // Pages and dialogs hidden when their window opens, brought up as a person brings them up.
  const struct {
    const char* name;
    const char* className;
    std::function<void(TPluginWindow*, const std::function<void(QWidget*)>&)> open;
    QStringList chain;
  } hidden[] = {
      {"the controller's bus parameters", "TMCPicCanController",
       [](TPluginWindow* window, const std::function<void(QWidget*)>& checkPage) {
         window->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
         checkPage(window);
       },
       {"qt_tabwidget_tabbar", "SpeedCombo", "SamplingPointEdit", "SJWEdit", "DriverCombo", "ApplySettingsBtn",
        "OnBusBtn", "OffBusBtn", "ClearBtn"}},
      {"the LIN formatter's settings", "TTraceWindow",
       [](TPluginWindow* window, const std::function<void(QWidget*)>& checkDialog) {
         auto* formatters = window->findChild<QComboBox*>("FormatterCombo");
         const int lin = formatters->findText("Simple LIN bus interpreter");
         ASSERT_GE(lin, 0);
         formatters->setCurrentIndex(lin);
         emit formatters->activated(lin);
         int shown = 0;
         const Utils::TModalFormRunner previous = Utils::SetModalFormRunner([&](QDialog& form) {
           ++shown;
           checkDialog(&form);
           return int{QDialog::Rejected};
         });
         window->findChild<QPushButton*>("ConfigureBtn")->click();
         Utils::SetModalFormRunner(previous);
         EXPECT_EQ(shown, 1) << "Configure... showed no dialog";
       },
       {"LINCheckBox", "OkBtn", "CancelBtn"}},
  };
  for (const auto& c : hidden) {
    SCOPED_TRACE(c.name);
    FManager->CloseProject();
    TPluginWindow* window = FManager->AddWindow(c.className);
    ASSERT_NE(window, nullptr);
    c.open(window, [&](QWidget* shown) { check(shown, &c.chain); });
  }
}

}  // namespace
