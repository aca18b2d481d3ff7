// The LIN identifier formatter's settings dialog, run modally through the formatter's Configure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <utility>

#include "plugins/mcpic/mchippic_format.h"
#include "plugins/mcpic/mcpfmtsettings.h"
#include "tests/support/qt_application.h"
#include "util/forms.h"

namespace {

using Mcpfmtsettings::TMCPFilterSettings;

// Installs a modal-form runner for one scope and restores the previous one.
class TRunnerScope {
public:
  explicit TRunnerScope(Utils::TModalFormRunner runner) : FPrevious(Utils::SetModalFormRunner(std::move(runner))) {}
  ~TRunnerScope() { Utils::SetModalFormRunner(std::move(FPrevious)); }
  TRunnerScope(const TRunnerScope&) = delete;
  TRunnerScope& operator=(const TRunnerScope&) = delete;

private:
  Utils::TModalFormRunner FPrevious;
};

// Checks what the shown dialog offers, sets LINCheckBox to `checked` and closes the dialog with
// OK or Cancel.
void Answer(QDialog& form, bool before, bool checked, bool ok) {
  auto* dialog = qobject_cast<TMCPFilterSettings*>(&form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "MCP Filter");
  auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("LINCheckBox"));
  ASSERT_EQ(box, dialog->LINCheckBox);
  EXPECT_EQ(box->text().toStdString(), "Interpret LIN bus Messages");
  EXPECT_EQ(box->isChecked(), before) << "the box shows the switch";
  box->setChecked(checked);
  auto* button = dialog->findChild<QPushButton*>(ok ? QStringLiteral("OkBtn") : QStringLiteral("CancelBtn"));
  ASSERT_NE(button, nullptr);
  button->click();
}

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
    int shown = 0;
    const TRunnerScope scope([&](QDialog& form) {
      ++shown;
      // The dialog sets its title when shown, as exec() would show it.
      form.show();
      Answer(form, c.before, c.checked, c.ok);
      form.hide();
      return form.result();
    });
    EXPECT_EQ(formatter.Configure(nullptr), c.answer);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(formatter.InterpretLin(), c.after);
  }
  TSimpleMCPFormatter unwired;
  EXPECT_FALSE(unwired.Configure(nullptr)) << "nothing to show without an editor";
  EXPECT_TRUE(unwired.InterpretLin());
  const TMCPFilterSettings fresh(nullptr);
  EXPECT_TRUE(fresh.LINCheckBox->isChecked());
}

}  // namespace
