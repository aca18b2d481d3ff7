// The template dialogs, driven offscreen through the modal-form runner: the new-project
// dialog, the template selection (over the test template set in templates/, built from the
// kernel's test plug-in classes), the template description editor, and the icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/tree/Cv_tree.h"
#include "shell/dialogs.h"
#include "shell/template_forms.h"
#include "shell/templates.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

namespace fs = std::filesystem;

// Directory of the test template set, built from the test plug-in's classes; the fixture's SetUp
// points the template directory at it.
const std::string kFixtures = CV_TEMPLATE_FIXTURES;

using CvTest::EnsureApplication;

// Runs every modal form shown during the test through `step`, which drives it and answers its
// result. Fails the test when no form or more than one is shown.
class TOneForm {
public:
  // Installs a runner for modal forms and keeps the one it replaces, so the destructor can put it
  // back for later tests.
  explicit TOneForm(std::function<int(QDialog&)> step) : FStep(std::move(step)) {
    // The runner counts the form and shows it, and processes pending events before `step` runs, so
    // the step drives a visible form. Whatever the step returns is handed back as the form's
    // result, after the form is hidden.
    FPrevious = Utils::SetModalFormRunner([this](QDialog& form) {
      ++FShown;
      form.show();
      QApplication::processEvents();
      const int result = FStep(form);
      form.hide();
      return result;
    });
  }
  // Restores the previous runner before counting, so a failed count does not leave this test's
  // step installed. Exactly one form must have passed through.
  ~TOneForm() {
    Utils::SetModalFormRunner(std::move(FPrevious));
    EXPECT_EQ(FShown, 1);
  }
  // Copying is deleted because the installed runner captures `this`.
  TOneForm(const TOneForm&) = delete;
  TOneForm& operator=(const TOneForm&) = delete;

private:
  // Drives the shown form and returns the result code the runner answers.
  std::function<int(QDialog&)> FStep;
  Utils::TModalFormRunner FPrevious;
  // Number of forms that passed through the runner during this object's life.
  int FShown = 0;
};

// Looks the widget up by object name and type. When it is missing, records a failure that names it
// and returns null.
template <class W>
W* Child(QDialog& form, const char* name) {
  auto* widget = form.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Clicks the named button if it exists, then returns the form's result, which the button's handler
// may have set by accepting or rejecting. Steps return this value as the dialog's answer.
int Click(QDialog& form, const char* name) {
  if (auto* button = Child<QAbstractButton>(form, name)) button->click();
  return form.result();
}

// A default of -99 marks a value never written, so the tests can tell "stored nothing" apart from
// a stored 0 or -1.
int32_t UserInt(const char* section, const char* name) { return Utils::GetUserRegistryInteger(section, name, -99); }

class Templates : public CvTest::TTempEnvironment {
protected:
  // Each test needs the application object before any widget is made, and starts from the fixture
  // templates unless it points elsewhere.
  void SetUp() override {
    EnsureApplication();
    SetTemplateDir(kFixtures);
  }
  static void SetTemplateDir(const std::string& dir) { Utils::SetAppRegistryString("Dirs", "Templates", dir); }
  // Writes the tab and item the selection dialog starts from; these are the same two values the
  // dialog stores on OK.
  static void Store(int tab, int item) {
    Utils::SetUserRegistryInteger("", "LastTemplateTab", tab);
    Utils::SetUserRegistryInteger("", "LastTemplate", item);
  }
};

// What the selection dialog showed when it came up.
struct TShown {
  std::vector<std::string> Tabs;
  // -1 is kept when the tab bar is not found; otherwise it is the current tab index.
  int Tab = -1;
  std::vector<std::string> Captions;
  // -2 is kept only when Look could not find its widgets; Look writes -1 for a list with no
  // selection.
  int Selected = -2;
  std::string Description;
};

TShown Look(QDialog& form) {
  TShown shown;
  auto* tabs = Child<QTabBar>(form, "TemplateTabs");
  auto* list = Child<QListWidget>(form, "TemplateList");
  // The description box must be a TTemplateDescription to read its text; any other widget type
  // leaves the TShown at its defaults.
  auto* description = dynamic_cast<TTemplateDescription*>(Child<QWidget>(form, "DescriptionBox"));
  if (tabs == nullptr || list == nullptr || description == nullptr) return shown;
  for (int i = 0; i < tabs->count(); ++i) shown.Tabs.push_back(tabs->tabText(i).toStdString());
  shown.Tab = tabs->currentIndex();
  for (int i = 0; i < list->count(); ++i) shown.Captions.push_back(list->item(i)->text().toStdString());
  const QList<QListWidgetItem*> selected = list->selectedItems();
  // Row of the first selected item, or -1 when nothing is selected.
  shown.Selected = selected.isEmpty() ? -1 : list->row(selected.first());
  shown.Description = description->Text().toStdString();
  return shown;
}

// ---- Template selection ---------------------------------------------------------------------

TEST_F(Templates, SelectionStartsFromTheStoredTabAndItem) {
  // Tabs are Standard, Empty and Extra. A stored item beyond its list, such as item 2 in a
  // two-item tab, selects nothing and shows no description. A stored tab 7 among three tabs falls
  // back to tab 0 with item 0, not the stored item 1.
  const struct {
    const char* name;
    bool stored;
    int tab, item;
    int shownTab;
    std::vector<std::string> captions;
    int selected;
    std::string description;
  } cases[] = {
      {"nothing stored", false, 0, 0, 0, {"Source and Sink", "Sink only"}, 0,
       "A test source wired by kind to a test sink."},
      {"stored tab and item", true, 2, 1, 2, {"Second", "(No name)"}, 1, "(No description)"},
      {"stored item beyond the list", true, 0, 2, 0, {"Source and Sink", "Sink only"}, -1, ""},
      {"stored tab that is gone", true, 7, 1, 0, {"Source and Sink", "Sink only"}, 0,
       "A test source wired by kind to a test sink."},
      {"empty tab", true, 1, 0, 1, {}, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty user key, so values stored by the previous case cannot leak
    // into this one.
    Utils::EraseRegistryKey(Utils::HKEY_CURRENT_USER, Utils::GlobalState->GetUserRegistryPath());
    if (c.stored) Store(c.tab, c.item);
    TShown shown;
    std::string result;
    {
      // Inner scope, so the TOneForm destructor checks the single form and restores the runner
      // before the results are examined.
      TOneForm script([&](QDialog& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "Templates");
        shown = Look(form);
        return Click(form, "CancelBtn");
      });
      result = Shell::SelectTemplate(nullptr);
    }
    EXPECT_EQ(shown.Tabs, (std::vector<std::string>{"Standard", "Empty", "Extra"}));
    EXPECT_EQ(shown.Tab, c.shownTab);
    EXPECT_EQ(shown.Captions, c.captions);
    EXPECT_EQ(shown.Selected, c.selected);
    EXPECT_EQ(shown.Description, c.description);
    // Cancel answers nothing and stores nothing.
    EXPECT_EQ(result, "");
    // Cancel leaves the stored values as they were: the stored ones when stored, and -99 when
    // nothing was stored.
    EXPECT_EQ(UserInt("", "LastTemplate"), c.stored ? c.item : -99);
    EXPECT_EQ(UserInt("", "LastTemplateTab"), c.stored ? c.tab : -99);
  }
}

// Item 1 of tab 2 is stored. Switching to tab 0 selects that tab's first item, switching back to
// tab 2 selects the stored item 1, and OK then answers Extra's second file.
TEST_F(Templates, OtherTabsStartAtTheirFirstItem) {
  Store(2, 1);
  std::vector<TShown> shown;
  TOneForm script([&](QDialog& form) {
    auto* tabs = Child<QTabBar>(form, "TemplateTabs");
    tabs->setCurrentIndex(0);
    shown.push_back(Look(form));
    tabs->setCurrentIndex(2);
    shown.push_back(Look(form));
    return Click(form, "OKBtn");
  });
  // Answers the file's full path under the template directory.
  EXPECT_EQ(Shell::SelectTemplate(nullptr), kFixtures + "/Extra/Unnamed.cvt");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Selected, 0);
  EXPECT_EQ(shown[0].Description, "A test source wired by kind to a test sink.");
  EXPECT_EQ(shown[1].Selected, 1);
}

TEST_F(Templates, OkStoresTheChoiceAndAnswersItsFile) {
  TOneForm script([&](QDialog& form) {
    auto* tabs = Child<QTabBar>(form, "TemplateTabs");
    auto* list = Child<QListWidget>(form, "TemplateList");
    tabs->setCurrentIndex(2);
    // Row 0 of the Extra tab is Second.cvt; its description is shown as soon as it is current.
    list->setCurrentRow(0);
    EXPECT_EQ(Look(form).Description, "The second template of the extra tab.");
    return Click(form, "OKBtn");
  });
  EXPECT_EQ(Shell::SelectTemplate(nullptr), kFixtures + "/Extra/Second.cvt");
  // OK stores the chosen item and tab, so the next dialog starts from them.
  EXPECT_EQ(UserInt("", "LastTemplate"), 0);
  EXPECT_EQ(UserInt("", "LastTemplateTab"), 2);
}

// Row 1 of the Standard tab is Sink.cvt; a double click on it accepts the dialog without OK.
TEST_F(Templates, DoubleClickChoosesTheItem) {
  TOneForm script([&](QDialog& form) {
    auto* list = Child<QListWidget>(form, "TemplateList");
    const QRect rect = list->visualItemRect(list->item(1));
    EXPECT_FALSE(rect.isEmpty());
    // As the window system delivers a double click: a click, then the second press as a
    // double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // The double click itself closed the form; the runner hides it only after the step returns.
    EXPECT_FALSE(form.isVisible());
    return form.result();
  });
  EXPECT_EQ(Shell::SelectTemplate(nullptr), kFixtures + "/Sink.cvt");
  EXPECT_EQ(UserInt("", "LastTemplate"), 1);
  EXPECT_EQ(UserInt("", "LastTemplateTab"), 0);
}

TEST_F(Templates, OkWithoutSelection) {
  // One directory with a single template, and one with a file that is not a template, so that
  // directory exists but lists nothing.
  const std::string single = TempDir() + "/single";
  fs::create_directories(single);
  fs::copy_file(kFixtures + "/Sink.cvt", single + "/Only.cvt");
  const std::string empty = TempDir() + "/empty";
  fs::create_directories(empty);
  CvTest::WriteFileBytes(empty + "/readme.txt", "no templates here\n");

  // Item 5 is stored, beyond every list, so no case starts with a selection. OK still stores: item
  // -1 and tab 0 replace the stored 5, except when the only template is taken as item 0.
  const struct {
    const char* name;
    std::string dir;
    std::string result;
    int storedItem;
  } cases[] = {
      {"two items, none selected: nothing", kFixtures, "", -1},
      {"the only item is taken", single, single + "/Only.cvt", 0},
      {"no templates at all", empty, "", -1},
      {"no template directory", TempDir() + "/missing", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetTemplateDir(c.dir);
    Store(0, 5);
    // Starts as "unset" so a call that never assigns the result shows up as a mismatch.
    std::string result = "unset";
    {
      TOneForm script([&](QDialog& form) {
        EXPECT_EQ(Look(form).Selected, -1);
        return Click(form, "OKBtn");
      });
      result = Shell::SelectTemplate(nullptr);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(UserInt("", "LastTemplate"), c.storedItem);
    EXPECT_EQ(UserInt("", "LastTemplateTab"), 0);
  }
}

// The text rectangle leaves a tenth of the width and of the height on each side. For a 100×50 box:
// x = 10, y = 5, size 80×40. A zero box stays zero.
TEST(TemplateDescription, TextRectIsTheCentredEightyPerCent) {
  const struct {
    QRect box, text;
  } cases[] = {
      {QRect(0, 0, 100, 50), QRect(10, 5, 80, 40)},
      {QRect(0, 0, 400, 60), QRect(40, 6, 320, 48)},
      {QRect(0, 0, 0, 0), QRect(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.width());
    EXPECT_EQ(TTemplateDescription::TextRect(c.box), c.text);
  }
}

// The built template directory must hold exactly two templates, and each one's long name is
// checked.
TEST_F(Templates, ShippedDescriptionsFitTheBoxUncut) {
  SetTemplateDir(CV_BUILT_TEMPLATES);
  const std::vector<Shell::TIconInfo> shipped = Shell::ReadTemplateDirectory(CV_BUILT_TEMPLATES);
  ASSERT_EQ(shipped.size(), 2u);
  for (const Shell::TIconInfo& info : shipped) {
    SCOPED_TRACE(info.FileName);
    // The box at the smallest size the dialog's layout may give it.
    TSelectTemplateDialog form(nullptr, CV_BUILT_TEMPLATES, 0, 0);
    auto* description = dynamic_cast<TTemplateDescription*>(Child<QWidget>(form, "DescriptionBox"));
    ASSERT_NE(description, nullptr);
    // Shrinking to the minimum size checks the worst case that the layout may give the box.
    description->resize(description->minimumSize());
    const QRect textRect = TTemplateDescription::TextRect(description->rect());
    // With word wrap, the bounding rectangle gives the height that the wrapped text needs within
    // the text rectangle's width.
    const QRect needed = description->fontMetrics().boundingRect(textRect, Qt::AlignCenter | Qt::TextWordWrap,
                                                                  QString::fromStdString(info.LongName));
    EXPECT_LE(needed.height(), textRect.height());
    EXPECT_LE(needed.width(), textRect.width());
  }
}

// ---- New-project dialog ---------------------------------------------------------------------

TEST_F(Templates, NewProjectDialogChoices) {
  // Order matches the stored code: code n checks kRadios[n]. For example, a stored 3 checks
  // EmptyRadio, and OK answers the index of the checked radio.
  const char* const kRadios[] = {"TemplateRadio", "OpenRadio", "WizardRadio", "EmptyRadio", "PreviousRadio"};
  const struct {
    const char* name;
    int stored;  // -1: nothing stored
    std::string previous;
    const char* click;  // radio clicked before OK, or nullptr
    const char* checked;  // checked on showing, or nullptr
    const char* previousCaption;
    bool previousEnabled;
    int code;
  } cases[] = {
      {"nothing stored: template", -1, "", nullptr, "TemplateRadio", "(&Open previous project)", false, 0},
      {"stored empty project", 3, "", nullptr, "EmptyRadio", "(&Open previous project)", false, 3},
      {"stored previous project", 4, "/home/ann/work/bus test.v2.cvc", nullptr, "PreviousRadio",
       "&Open \"bus test.v2\"", true, 4},
      {"previous project gone: nothing checked", 4, "", nullptr, nullptr, "(&Open previous project)", false, 1},
      {"damaged stored value", 9, "", nullptr, nullptr, "(&Open previous project)", false, 1},
      {"user picks the wizard", 0, "", "WizardRadio", "TemplateRadio", "(&Open previous project)", false, 2},
      {"user picks open", 0, "x.cvc", "OpenRadio", "TemplateRadio", "&Open \"x\"", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utils::EraseRegistryKey(Utils::HKEY_CURRENT_USER, Utils::GlobalState->GetUserRegistryPath());
    // The dialog's starting choice is read from Desktop/OpenDlgValue.
    if (c.stored >= 0) Utils::SetUserRegistryInteger("Desktop", "OpenDlgValue", c.stored);
    int code = -1;
    bool ok = false;
    {
      TOneForm script([&](QDialog& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "Corvane for Windows");
        std::string checked;
        // Records the last checked radio; a case expecting none sees an empty string.
        for (const char* radio : kRadios)
          if (Child<QRadioButton>(form, radio)->isChecked()) checked = radio;
        EXPECT_EQ(checked, c.checked ? c.checked : "");
        auto* previous = Child<QRadioButton>(form, "PreviousRadio");
        EXPECT_EQ(previous->text().toStdString(), c.previousCaption);
        EXPECT_EQ(previous->isEnabled(), c.previousEnabled);
        if (c.click) Click(form, c.click);
        return Click(form, "OKBtn");
      });
      // An empty previous path means there is no previous project to offer.
      ok = Shell::ExecuteNewProjectDlg(nullptr, "Corvane for Windows", c.previous, code);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(code, c.code);
    // OK stores the answered code, so the next dialog starts with that choice checked.
    EXPECT_EQ(UserInt("Desktop", "OpenDlgValue"), c.code);
  }
}

// Cancel leaves the code untouched and keeps the stored 3, even after the Template radio was
// clicked.
TEST_F(Templates, NewProjectDialogCancelStoresNothing) {
  Utils::SetUserRegistryInteger("Desktop", "OpenDlgValue", 3);
  int code = -7;
  TOneForm script([&](QDialog& form) {
    Click(form, "TemplateRadio");
    return Click(form, "CancelBtn");
  });
  EXPECT_FALSE(Shell::ExecuteNewProjectDlg(nullptr, "Corvane", "", code));
  EXPECT_EQ(code, -7);
  EXPECT_EQ(UserInt("Desktop", "OpenDlgValue"), 3);
}

TEST_F(Templates, NewProjectDialogTexts) {
  int code = 0;
  TOneForm script([&](QDialog& form) {
    EXPECT_EQ(Child<QGroupBox>(form, "ChoiceGroup")->title().toStdString(), "  Create a New Project Using  ");
    EXPECT_EQ(Child<QLabel>(form, "HintPanel")->text().toStdString(),
              "Tip for\nNew Users\nThe quickest way to\nstart is to use a\nTemplate.");
    const struct {
      const char* name;
      const char* caption;
    } radios[] = {{"TemplateRadio", "&Template"},
                  {"OpenRadio", "O&pen an Existing Project"},
                  {"WizardRadio", "Project &Wizard"},
                  {"EmptyRadio", "&Empty Project"}};
    for (const auto& r : radios) {
      SCOPED_TRACE(r.name);
      auto* radio = Child<QRadioButton>(form, r.name);
      EXPECT_EQ(radio->text().toStdString(), r.caption);
      // Each radio's accessible description is its object name, and its accessible name is the
      // caption with the '&' mnemonic marks removed.
      EXPECT_EQ(radio->accessibleDescription().toStdString(), r.name);
      EXPECT_EQ(radio->accessibleName(), radio->text().remove(QLatin1Char('&')));
    }
    EXPECT_NE(form.findChild<QPushButton*>("HelpBtn"), nullptr);
    return Click(form, "CancelBtn");
  });
  // The result is ignored because every check here runs inside the step.
  Shell::ExecuteNewProjectDlg(nullptr, "Corvane", "", code);
}

// ---- Fixup Template -------------------------------------------------------------------------

TEST_F(Templates, FixupTemplateWritesTheFourValues) {
  // OK writes the template key with four values, whether the checkbox is ticked or clear. Cancel
  // writes no key at all.
  const struct {
    const char* name;
    bool noSave;
    const char* button;
  } cases[] = {{"no save ticked", true, "OKBtn"}, {"no save clear", false, "OKBtn"}, {"cancel", true, "CancelBtn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cv_tree::TRegistryTree tree;
    // An unrelated value that must survive the dialog untouched.
    tree.WriteInteger("/Root/Config/Global/UseHex", 1);
    bool ok = false;
    {
      TOneForm script([&](QDialog& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "Fixup Template");
        const struct {
          const char* edit;
          const char* text;
        } edits[] = {{"IconEdit", "canbus"}, {"ShortNameEdit", "Bus"}, {"LongNameEdit", "A bus \"monitor\""}};
        for (const auto& e : edits) {
          auto* edit = Child<QLineEdit>(form, e.edit);
          // The fields start empty because the tree has no template key yet.
          EXPECT_TRUE(edit->text().isEmpty());
          edit->setText(QString::fromUtf8(e.text));
        }
        auto* box = Child<QCheckBox>(form, "NoSaveCheck");
        EXPECT_FALSE(box->isChecked());
        box->setChecked(c.noSave);
        return Click(form, c.button);
      });
      ok = Shell::ExecuteFixupTemplate(nullptr, tree);
    }
    const bool accepted = std::string(c.button) == "OKBtn";
    EXPECT_EQ(ok, accepted);
    const std::string key = "/Root/Config/CorvaneTemplate";
    EXPECT_EQ(tree.KeyExists(key), accepted);
    if (accepted) {
      // Icon and the names are stored as strings; NoSave is stored as the integer 1 or 0.
      EXPECT_EQ(tree.GetValueType(key + "/Icon"), Cv_tree::vtString);
      EXPECT_EQ(tree.ReadStringDef(key + "/Icon", ""), "canbus");
      EXPECT_EQ(tree.ReadStringDef(key + "/ShortName", ""), "Bus");
      EXPECT_EQ(tree.ReadStringDef(key + "/LongName", ""), "A bus \"monitor\"");
      EXPECT_EQ(tree.GetValueType(key + "/NoSave"), Cv_tree::vtInteger);
      EXPECT_EQ(tree.ReadIntegerDef(key + "/NoSave", -1), c.noSave ? 1 : 0);
    }
    EXPECT_EQ(tree.ReadIntegerDef("/Root/Config/Global/UseHex", 0), 1);
  }
}

// ---- Icons ----------------------------------------------------------------------------------

QImage Image(const std::string& name) {
  // Renders at 32×32 and converts to ARGB32, so two icons compare pixel for pixel whatever their
  // source format.
  return Shell::TemplateIcon(name).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Names match regardless of case. An unknown name, an empty name or a name with a trailing space
// falls back to the default icon, so "BOARD " is not "BOARD".
TEST(TemplateIcons, NamesIgnoreCaseAndUnknownNamesGiveTheDefault) {
  EnsureApplication();
  const QImage fallback = Image("DEFAULT");
  ASSERT_FALSE(fallback.isNull());
  EXPECT_EQ(fallback.size(), QSize(32, 32));
  const struct {
    const char* name;
    const char* sameAs;
    bool isDefault;
  } cases[] = {
      {"BOARD", "board", false}, {"CanBus", "CANBUS", false}, {"mcudemo", "MCUDEMO", false},
      {"NOSUCHICON", "DEFAULT", true}, {"", "DEFAULT", true}, {"BOARD ", "DEFAULT", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = Image(c.name);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image, Image(c.sameAs));
    EXPECT_EQ(image == fallback, c.isDefault);
  }
  // The named icons differ from each other.
  EXPECT_NE(Image("BOARD"), Image("CANBUS"));
  EXPECT_NE(Image("BOARD"), Image("MCUDEMO"));
}

}  // namespace
