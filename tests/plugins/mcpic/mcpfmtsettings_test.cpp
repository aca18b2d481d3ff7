// The LIN identifier formatter's settings dialog, run modally through the formatter's Configure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "plugins/mcpic/mchippic_format.h"
#include "plugins/mcpic/mcpfmtsettings.h"
#include "tests/support/qt_application.h"

namespace {

using Mcpfmtsettings::TMCPFilterSettings;

TEST(TMCPFilterSettingsTest, ConfigureStoresTheCheckBoxOnlyOnOk) {
  CvTest::EnsureApplication();
  struct Case {
    const char* what;
    bool before;
    bool checked;  // the user's choice in LINCheckBox
    bool ok;       // closed with OK, else Cancel
    bool answer;
    bool after;
  } cases[] = {
      {"unchecked, OK", true, false, true, true, false},
      {"checked, OK", false, true, true, true, true},
      {"unchanged, OK", false, false, true, true, false},
      {"unchecked, Cancel", true, false, false, false, true},
      {"checked, Cancel", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSimpleMCPFormatter formatter;
    formatter.SetInterpretLin(c.before);
    formatter.SetSettingsEditor(Mcpfmtsettings::EditLinSettings);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TMCPFilterSettings*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      EXPECT_EQ(dialog->windowTitle().toStdString(), "MCP Filter");
      auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("LINCheckBox"));
      ASSERT_EQ(box, dialog->LINCheckBox);
      EXPECT_EQ(box->text().toStdString(), "Interpret LIN bus Messages");
      EXPECT_EQ(box->isChecked(), c.before) << "the box shows the switch";
      box->setChecked(c.checked);
      dialog->findChild<QPushButton*>(c.ok ? QStringLiteral("OkBtn") : QStringLiteral("CancelBtn"))->click();
    });
    EXPECT_EQ(formatter.Configure(nullptr), c.answer);
    EXPECT_TRUE(seen);
    EXPECT_EQ(formatter.InterpretLin(), c.after);
  }
  TSimpleMCPFormatter unwired;
  EXPECT_FALSE(unwired.Configure(nullptr)) << "nothing to show without an editor";
  EXPECT_TRUE(unwired.InterpretLin());
  const TMCPFilterSettings fresh(nullptr);
  EXPECT_TRUE(fresh.LINCheckBox->isChecked());
}

}  // namespace
