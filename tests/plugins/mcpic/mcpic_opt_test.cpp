// The board options dialog: what it shows from the shared settings, what OK applies and
// sends to the board link, that Cancel changes nothing, and the device beside the port list.
#include "plugins/mcpic/mcpic_opt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <stdlib.h>

#include "plugins/mcpic/Cvmcpic.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"

using namespace Cvmcpic_base;
using mcpic_opt::TMCPicOptionsForm;

namespace {

using CvTest::EnsureApplication;

// Fields of one data message caught on the form's outport; the -1 defaults differ from every value
// the tests expect, so a field left unfilled shows up in a failed comparison.
struct TSent {
  int Type = -1;
  int32_t Port = -1, BaudRateExp = -1;
};

class TOptionsTest : public CvTest::TTempEnvironment {
protected:
  // The application and the plugin module are set up once for the suite, because every test reads
  // and writes the shared mcpicModule settings.
  static void SetUpTestSuite() {
    EnsureApplication();
    Cvmcpic::Initialize();
  }
  static void TearDownTestSuite() { Cvmcpic::Finalize(); }

  void SetUp() override {
    // The live message count taken here is compared in TearDown, so any message that is created
    // but never released fails the test.
    FLive = TKFMessage::LiveCount();
    // Restores the shared settings so each test starts from the defaults ShowsTheDefaults checks,
    // whatever an earlier test applied.
    mcpicModule->RestoreDefaults();
    // The handler keeps only data messages but releases every message it gets, which the
    // live-count check relies on.
    FQueue.SetHandler([this](const TKFMessage* msg) {
      if (const auto* d = msg->As<TMCPicDataMsg>()) FSent.push_back({d->MsgType, d->Port, d->BaudRateExp});
      msg->Release();
    });
    FForm = new TMCPicOptionsForm(nullptr);
    // Outport 0 is connected so messages the form posts land in FQueue and, once dispatched, in
    // FSent.
    FForm->GetOutports(0)->Connect(&FQueue);
    FForm->show();
  }
  void TearDown() override {
    // The form may already be gone, in which case the QPointer is null and deleting it does
    // nothing.
    delete FForm.data();
    // Messages still queued are delivered and released before the live count is compared.
    DispatchPendingQueues();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive);
  }

  template <class W>
  W* Child(const char* name) {
    // Widgets are found by object name; a missing one records a failure naming it and yields null.
    W* w = FForm->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  int64_t FLive = 0;
  // A QPointer, so a form destroyed by its own Cancel or close reads as null instead of dangling.
  QPointer<TMCPicOptionsForm> FForm;
  TMessageQueue FQueue{nullptr, 0};
  std::vector<TSent> FSent;
};

TEST_F(TOptionsTest, ShowsTheDefaults) {
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("PIC18+CAN Eval Board Options"));
  // The spin box is in kHz: 25000 here is the module's default clock of 25000000 Hz.
  EXPECT_EQ(Child<QSpinBox>("FreqIntEdit")->value(), 25000);
  EXPECT_EQ(Child<QComboBox>("PortAddrComboBox")->currentText(), QStringLiteral("COM1"));
  // Six ports, COM1 to COM6; index n shows COM(n+1).
  EXPECT_EQ(Child<QComboBox>("PortAddrComboBox")->count(), 6);
  auto* rates = Child<QComboBox>("COMBRateComboBox");
  EXPECT_EQ(rates->currentText(), QStringLiteral("38400"));
  ASSERT_EQ(rates->count(), 20);
  EXPECT_EQ(rates->itemText(0), QStringLiteral("75"));
  EXPECT_EQ(rates->itemText(19), QStringLiteral("39321600"));
  EXPECT_TRUE(Child<QCheckBox>("PIC18C658Reset")->isChecked());
  EXPECT_TRUE(FForm->GetOptions().Contains(pwoNotStored));
  EXPECT_TRUE(FForm->GetOptions().Contains(pwoDialog));
}

TEST_F(TOptionsTest, OkAppliesClockAndResetAndSendsPortAndRate) {
  // Index 2 is COM3, which the board command carries as port 2.
  Child<QComboBox>("PortAddrComboBox")->setCurrentIndex(2);
  Child<QComboBox>("COMBRateComboBox")->setCurrentText(QStringLiteral("9600"));
  Child<QSpinBox>("FreqIntEdit")->setValue(16000);
  Child<QCheckBox>("PIC18C658Reset")->setChecked(false);
  Child<QPushButton>("OkBtn")->click();
  DispatchPendingQueues();
  // The kHz value is scaled by 1000: 16000 becomes 16000000 Hz.
  EXPECT_EQ(mcpicModule->GetClockFrequency(), 16000000u);
  // The box is inverted: unchecking the reset box sets AvoidInitialization to true.
  EXPECT_TRUE(mcpicModule->GetAvoidInitialization());
  EXPECT_EQ(mcpicModule->GetPort(), 0u) << "the port is the board link's to change";
  // The rate exponent stays at its default 10, shown as 38400; like the port, the new rate only
  // travels in the mcpInitComPort message.
  EXPECT_EQ(mcpicModule->GetSerialBaudRateExp(), 10u);
  // Exactly one message, so OK sends nothing besides the port and rate command.
  ASSERT_EQ(FSent.size(), 1u);
  EXPECT_EQ(FSent[0].Type, mcpInitComPort);
  EXPECT_EQ(FSent[0].Port, 2);
  EXPECT_EQ(FSent[0].BaudRateExp, 8);
}

TEST_F(TOptionsTest, CancelAndClosingChangeNothing) {
  for (const char* how : {"cancel", "close"}) {
    SCOPED_TRACE(how);
    // After the cancel round the form may have been destroyed, so a fresh one is built and
    // connected for the close round.
    if (FForm.isNull()) {
      FForm = new TMCPicOptionsForm(nullptr);
      FForm->GetOutports(0)->Connect(&FQueue);
      FForm->show();
    }
    Child<QComboBox>("PortAddrComboBox")->setCurrentIndex(4);
    Child<QSpinBox>("FreqIntEdit")->setValue(8000);
    Child<QCheckBox>("PIC18C658Reset")->setChecked(false);
    if (std::string(how) == "cancel")
      Child<QPushButton>("CancelBtn")->click();
    else
      FForm->close();
    DispatchPendingQueues();
    // Both rounds compare against the defaults restored in SetUp, since neither may apply the
    // edits made above.
    EXPECT_EQ(mcpicModule->GetClockFrequency(), 25000000u);
    EXPECT_FALSE(mcpicModule->GetAvoidInitialization());
    EXPECT_TRUE(FSent.empty());
  }
}

TEST_F(TOptionsTest, ShowsTheDevicePortsMapTo) {
  const std::string fake = TempDir() + "/ttyFAKE";
  // Only COM3 is mapped to a device file; COM1 is left unmapped so it falls back to the simulated
  // board.
  setenv("PIC18C658_COM3", fake.c_str(), 1);
  unsetenv("PIC18C658_COM1");
  auto* ports = Child<QComboBox>("PortAddrComboBox");
  auto* device = Child<QLabel>("PortDeviceLabel");
  ports->setCurrentIndex(0);
  EXPECT_EQ(device->text().toStdString(), "COM1 \u2014 simulated board");
  ports->setCurrentIndex(2);
  EXPECT_EQ(device->text().toStdString(), "COM3 \u2014 " + fake);
  // Cleared here so the mapping does not leak into later tests in the same process.
  unsetenv("PIC18C658_COM3");

  // The cases show that "sim" and "sim:quiet" both count as the simulated board, an empty device
  // reads "no device", and port 6 names COM7 though the list stops at COM6.
  const struct {
    int port;
    const char* device;
    const char* text;
  } cases[] = {{0, "sim", "COM1 \u2014 simulated board"},
               {1, "sim:quiet", "COM2 \u2014 simulated board"},
               {3, "/dev/ttyACM0", "COM4 \u2014 /dev/ttyACM0"},
               {6, "", "COM7 \u2014 no device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mcpic_opt::PortDeviceText(c.port, c.device), c.text);
  }
}

TEST_F(TOptionsTest, ShowReflectsCurrentSettings) {
  // The SetUp form is deleted first because the form reads the settings when built; the new one is
  // not connected since only what it shows is checked.
  delete FForm.data();
  mcpicModule->SetClockFrequency(16000000);
  mcpicModule->SetPort(5);
  mcpicModule->SetSerialBaudRateExp(1);
  mcpicModule->SetAvoidInitialization(true);
  FForm = new TMCPicOptionsForm(nullptr);
  FForm->show();
  // 16000000 Hz shows as 16000 kHz, port 5 as COM6, rate exponent 1 as the first rate "75", and
  // AvoidInitialization true as an unchecked reset box.
  EXPECT_EQ(Child<QSpinBox>("FreqIntEdit")->value(), 16000);
  EXPECT_EQ(Child<QComboBox>("PortAddrComboBox")->currentText(), QStringLiteral("COM6"));
  EXPECT_EQ(Child<QComboBox>("COMBRateComboBox")->currentText(), QStringLiteral("75"));
  EXPECT_FALSE(Child<QCheckBox>("PIC18C658Reset")->isChecked());
}

}  // namespace
