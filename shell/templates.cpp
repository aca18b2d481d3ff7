/*
 * Runs the three template dialogs and keeps their choices between runs. ExecuteNewProjectDlg and
 * SelectTemplate read the last choice from the user settings, build the form and run it modal, and
 * write the new choice back only when the form is accepted. ExecuteFixupTemplate writes the
 * entered description into a tree. The selection dialog refills its list through the template_list
 * functions whenever the tab changes, and keeps FItems in row order so that a row number picks the
 * file. TemplateIcon maps an icon name to a bundled image and registers the resources on its first
 * call.
 */
#include "shell/templates.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <cctype>
#include <filesystem>

#include "host/tree/Cv_tree.h"
#include "shell/project_files.h"
#include "shell/shell_texts.h"
#include "shell/template_forms.h"
#include "util/form_helpers.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"

// The icon resources live in the static library cv32shell; the program only keeps them when
// something refers to their initialiser, and that reference must be made outside a namespace.
static void InitTemplateIconResources() { Q_INIT_RESOURCE(template_icons); }

namespace {

// ---- Settings --------------------------------------------------------------------------------

constexpr int kNewProjectHelpContext = 110010;
constexpr int kSelectTemplateHelpContext = 110020;
constexpr const char* kDesktopSection = "Desktop";
// The new-project choice is stored under the "Desktop" section, while the template tab and item
// are stored with an empty section name.
constexpr const char* kOpenDlgValue = "OpenDlgValue";
constexpr const char* kLastTemplateValue = "LastTemplate";
constexpr const char* kLastTemplateTabValue = "LastTemplateTab";

// The pixel size of the icons in the template list; the grid cells are sized around it.
constexpr int kIconSize = 32;
constexpr int kDescriptionLines = 5;

// ---- Helpers ---------------------------------------------------------------------------------

using Utils::Forms::Captioned;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

// The row of OK, Cancel and (with a help context) Help at the foot of a form.
QHBoxLayout* OkCancelRow(QDialog* form, bool withHelp, QPushButton** help) {
  // The help button is created, and *help written, only when withHelp is true, so a caller without
  // help may pass a null pointer.
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = NewButton(form, Shell::kOK, "OKBtn");
  // As the default button, OK is pressed by Enter anywhere in the form.
  ok->setDefault(true);
  auto* cancel = NewButton(form, Shell::kCancel, "CancelBtn");
  row->addWidget(ok);
  row->addWidget(cancel);
  QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  if (withHelp) {
    *help = NewButton(form, Shell::kHelp, "HelpBtn");
    row->addWidget(*help);
  }
  return row;
}

std::string Upper(std::string s) {
  // Passing each byte through unsigned char keeps toupper defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The icon resources by name; the first is the default.
struct TIconResource {
  const char* Name;
  const char* Path;
};
// Names are matched after uppercasing, so "board" finds "BOARD"; "EMPTY" uses the same image as
// the default.
constexpr TIconResource kIconResources[] = {
    {"DEFAULT", ":/cv32/icons/default.png"},  {"EMPTY", ":/cv32/icons/default.png"},
    {"BOARD", ":/cv32/icons/board.png"},      {"CANBUS", ":/cv32/icons/canbus.png"},
    {"MCUDEMO", ":/cv32/icons/mcudemo.png"},
};

}  // namespace

namespace Shell {

// ---- What the main program calls -------------------------------------------------------------

bool ExecuteNewProjectDlg(QWidget* owner, const std::string& caption, const std::string& previousProject,
                          int& code) {
  // With no stored value the code is 0, which checks the first choice in FChoices,
  // "TemplateRadio".
  const int stored = Utils::GetUserRegistryInteger(kDesktopSection, kOpenDlgValue, 0);
  TNewProjectDlg form(owner, caption, previousProject, stored);
  // On cancel nothing is stored and `code` is left as the caller passed it.
  if (Utils::RunModalForm(form) != QDialog::Accepted) return false;
  code = form.Code();
  Utils::SetUserRegistryInteger(kDesktopSection, kOpenDlgValue, code);
  return true;
}

std::string SelectTemplate(QWidget* owner) {
  const int storedTab = Utils::GetUserRegistryInteger("", kLastTemplateTabValue, 0);
  const int storedItem = Utils::GetUserRegistryInteger("", kLastTemplateValue, 0);
  TSelectTemplateDialog form(owner, Utils::ExpandPath("$T"), storedTab, storedItem);
  if (Utils::RunModalForm(form) != QDialog::Accepted) return {};
  // When the dialog is accepted with nothing selected, -1 is stored, and the next run then starts
  // with no selection on that tab.
  Utils::SetUserRegistryInteger("", kLastTemplateValue, form.SelectedIndex());
  Utils::SetUserRegistryInteger("", kLastTemplateTabValue, form.CurrentTab());
  // An accepted dialog without a selection returns an empty name, the same as a cancel.
  return form.SelectedFile();
}

bool ExecuteFixupTemplate(QWidget* owner, Cv_tree::TRegistryTree& tree) {
  TFixupTemplateForm form(owner);
  if (Utils::RunModalForm(form) != QDialog::Accepted) return false;
  const std::string key = kTemplateKey;
  // The fields are written exactly as typed, empty ones included, and NoSave is stored as 1 or 0.
  tree.WriteString(key + "/Icon", form.Icon());
  tree.WriteString(key + "/ShortName", form.ShortName());
  tree.WriteString(key + "/LongName", form.LongName());
  tree.WriteInteger(key + "/NoSave", form.NoSave() ? 1 : 0);
  return true;
}

QIcon TemplateIcon(const std::string& name) {
  // The static local runs the resource registration only on the first call.
  static const bool initialised = (InitTemplateIconResources(), true);
  (void)initialised;
  const std::string wanted = Upper(name);
  const char* path = kIconResources[0].Path;
  // The loop does not stop at a match; the names are distinct, so at most one entry matches. An
  // unknown name such as "XYZ" keeps the default path.
  for (const TIconResource& resource : kIconResources)
    if (wanted == resource.Name) path = resource.Path;
  return QIcon(Q(path));
}

}  // namespace Shell

// ---- TTemplateHelpDialog ---------------------------------------------------------------------

TTemplateHelpDialog::TTemplateHelpDialog(QWidget* owner, int helpContext)
    : QDialog(owner), FHelpContext(helpContext) {}

void TTemplateHelpDialog::keyPressEvent(QKeyEvent* event) {
  // Only a plain F1 opens help; Shift+F1 and other combinations go to QDialog.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp();
    return;
  }
  // Every other key is handed on, so Escape and Enter keep their dialog meaning.
  QDialog::keyPressEvent(event);
}

void TTemplateHelpDialog::ShowHelp() { Htmlhelpapi::HtmlHelpContext(FHelpContext); }

// ---- TNewProjectDlg --------------------------------------------------------------------------

TNewProjectDlg::TNewProjectDlg(QWidget* owner, const std::string& caption, const std::string& previousProject,
                               int storedCode)
    : TTemplateHelpDialog(owner, kNewProjectHelpContext) {
  Named(this, "TNewProjectDlg");
  setWindowTitle(Q(caption));
  setAccessibleName(Q(caption));

  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  auto* group = Named(new QGroupBox(Q(Shell::kNewProjectHeading), this), "ChoiceGroup");
  // The heading has surrounding spaces for display, and they are trimmed for the accessible name.
  group->setAccessibleName(group->title().trimmed());
  auto* groupLayout = new QVBoxLayout(group);
  FChoices = {
      Captioned(new QRadioButton(Q(Shell::kTemplateChoice), group), "TemplateRadio"),
      Captioned(new QRadioButton(Q(Shell::kOpenChoice), group), "OpenRadio"),
      Captioned(new QRadioButton(Q(Shell::kWizardChoice), group), "WizardRadio"),
      Captioned(new QRadioButton(Q(Shell::kEmptyChoice), group), "EmptyRadio"),
      Captioned(new QRadioButton(PreviousCaption(previousProject), group), "PreviousRadio"),
  };
  for (QRadioButton* choice : FChoices) groupLayout->addWidget(choice);
  // This relies on the order of FChoices matching the code constants, because each code is used as
  // an index.
  QRadioButton* previous = FChoices[Shell::kNewProjectOpenPrevious];
  previous->setEnabled(!previousProject.empty());
  body->addWidget(group, 1);

  QStringList hint;
  for (const char* line : Shell::kHintLines) hint << Q(line);
  auto* hintPanel = Named(new QLabel(hint.join(QLatin1Char('\n')), this), "HintPanel");
  hintPanel->setTextFormat(Qt::PlainText);
  hintPanel->setAlignment(Qt::AlignCenter);
  hintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  hintPanel->setMargin(8);
  // The hint lines are joined by newlines for display and by spaces for the accessible name, which
  // is read as one sentence.
  hintPanel->setAccessibleName(hint.join(QLatin1Char(' ')));
  body->addWidget(hintPanel);
  layout->addLayout(body);

  // A stored choice that cannot be taken now (the previous project is gone, a damaged value)
  // leaves everything unchecked, which answers "open an existing project".
  if (storedCode >= 0 && static_cast<size_t>(storedCode) < FChoices.size() &&
      FChoices[static_cast<size_t>(storedCode)]->isEnabled())
    FChoices[static_cast<size_t>(storedCode)]->setChecked(true);

  QPushButton* help = nullptr;
  layout->addLayout(OkCancelRow(this, true, &help));
  // help is non-null here because OkCancelRow was asked for a help button.
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
}

int TNewProjectDlg::Code() const {
  // The radio buttons share one group, so at most one is checked and the first hit is the answer.
  for (size_t code = 0; code < FChoices.size(); ++code)
    if (FChoices[code]->isChecked()) return static_cast<int>(code);
  return Shell::kNewProjectOpen;
}

QString TNewProjectDlg::PreviousCaption(const std::string& previousProject) {
  if (previousProject.empty()) return Q(Shell::kNoPreviousChoice);
  // Example: "/work/demo.cvp" gives the stem "demo", so the caption is kPreviousChoice followed by
  // "demo" in quotes.
  const std::string stem = std::filesystem::path(previousProject).stem().string();
  return Q(Shell::kPreviousChoice) + QLatin1String(" \"") + Q(stem) + QLatin1Char('"');
}

// ---- TTemplateDescription --------------------------------------------------------------------

TTemplateDescription::TTemplateDescription(QWidget* parent) : QWidget(parent) {
  // The text gets 80 per cent of the height: room for five lines there holds the longest
  // shipped description without cutting it.
  setMinimumSize(360, fontMetrics().lineSpacing() * kDescriptionLines * 10 / 8 + 4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TTemplateDescription::SetText(const QString& text) {
  FText = text;
  setAccessibleName(text);
  update();
}

QRect TTemplateDescription::TextRect(const QRect& box) {
  // Example: a box of 400 by 100 at (0,0) gives a width of 320 and a height of 80, placed at
  // (40,10).
  const int width = box.width() * 8 / 10;
  const int height = box.height() * 8 / 10;
  return {box.left() + (box.width() - width) / 2, box.top() + (box.height() - height) / 2, width, height};
}

void TTemplateDescription::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().mid().color());
  // The rectangle is shrunk by one pixel so that its right and bottom edges fall inside the
  // widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(palette().text().color());
  painter.drawText(TextRect(rect()), Qt::AlignCenter | Qt::TextWordWrap, FText);
}

// ---- TSelectTemplateDialog -------------------------------------------------------------------

TSelectTemplateDialog::TSelectTemplateDialog(QWidget* owner, const std::string& root, int storedTab, int storedItem)
    : TTemplateHelpDialog(owner, kSelectTemplateHelpContext),
      FRoot(root),
      FTabNames(Shell::TemplateTabs(root)),
      FStoredTab(storedTab),
      FStoredItem(storedItem) {
  Named(this, "TSelectTemplateDialog");
  setWindowTitle(Q(Shell::kSelectTemplateCaption));
  setAccessibleName(Q(Shell::kSelectTemplateCaption));

  auto* layout = new QVBoxLayout(this);
  FTabs = Named(new QTabBar(this), "TemplateTabs");
  FTabs->setExpanding(false);
  for (const std::string& name : FTabNames) FTabs->addTab(Q(name));
  layout->addWidget(FTabs);

  FList = Named(new QListWidget(this), "TemplateList");
  FList->setViewMode(QListView::IconMode);
  FList->setIconSize(QSize(kIconSize, kIconSize));
  FList->setResizeMode(QListView::Adjust);
  FList->setMovement(QListView::Static);
  FList->setWordWrap(true);
  FList->setGridSize(QSize(120, 72));
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setMinimumSize(400, 200);
  layout->addWidget(FList, 1);

  FDescription = Named(new TTemplateDescription(this), "DescriptionBox");
  layout->addWidget(FDescription);

  QPushButton* help = nullptr;
  layout->addLayout(OkCancelRow(this, true, &help));
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });

  // The stored tab first, without a fill for tab 0 on the way: filling happens once below.
  if (storedTab >= 0 && storedTab < FTabs->count()) FTabs->setCurrentIndex(storedTab);
  // The first fill is made by hand because the tab signal is not connected yet; when the stored
  // tab is 0, no change signal would fire anyway.
  FillTab(FTabs->currentIndex());
  // These are connected after the first fill so that setting the stored tab and its selection
  // cannot start a second fill.
  connect(FTabs, &QTabBar::currentChanged, this, [this](int tab) { FillTab(tab); });
  connect(FList, &QListWidget::itemSelectionChanged, this, [this] { ShowDescription(); });
  connect(FList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { accept(); });
}

void TSelectTemplateDialog::FillTab(int tab) {
  FList->clear();
  // The list rows and FItems must keep the same count and order, since row numbers index FItems in
  // ShowDescription and SelectedFile.
  FItems = Shell::ReadTemplateDirectory(Shell::TemplateTabDirectory(FRoot, FTabNames, tab));
  for (const Shell::TIconInfo& info : FItems) {
    auto* item = new QListWidgetItem(Shell::TemplateIcon(info.Icon), Q(info.ShortName), FList);
    item->setToolTip(Q(info.LongName));
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }
  // Example: with tab 2 and item 3 stored, showing tab 2 with five items selects 3; showing tab 0
  // selects 0; showing tab 2 with two items selects nothing.
  const int selected =
      Shell::InitialTemplateSelection(tab, FStoredTab, FStoredItem, static_cast<int>(FItems.size()));
  if (selected >= 0) {
    FList->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
    FList->setFocus();
  }
  // Called directly because the selection signal is not connected during the constructor's fill,
  // and with no selection the box must still be emptied.
  ShowDescription();
}

void TSelectTemplateDialog::ShowDescription() {
  const int index = SelectedIndex();
  FDescription->SetText(index >= 0 ? Q(FItems[static_cast<size_t>(index)].LongName) : QString());
}

int TSelectTemplateDialog::CurrentTab() const { return FTabs->currentIndex(); }

int TSelectTemplateDialog::SelectedIndex() const {
  const QList<QListWidgetItem*> selected = FList->selectedItems();
  if (selected.isEmpty()) return -1;
  // Single selection mode means the first selected item is the only one.
  return FList->row(selected.first());
}

std::string TSelectTemplateDialog::SelectedFile() const {
  const int index = SelectedIndex();
  return index >= 0 ? FItems[static_cast<size_t>(index)].FileName : std::string();
}

void TSelectTemplateDialog::accept() {
  // Example: a tab holding just one template, accepted with nothing selected, selects that row
  // first, so SelectedFile returns its file.
  if (SelectedIndex() < 0 && FList->count() == 1) FList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  QDialog::accept();
}

// ---- TFixupTemplateForm ----------------------------------------------------------------------

TFixupTemplateForm::TFixupTemplateForm(QWidget* owner) : QDialog(owner) {
  Named(this, "TFixupTemplateForm");
  setWindowTitle(Q(Shell::kFixupCaption));
  setAccessibleName(Q(Shell::kFixupCaption));

  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  FIcon = Named(new QLineEdit(this), "IconEdit");
  FShortName = Named(new QLineEdit(this), "ShortNameEdit");
  FLongName = Named(new QLineEdit(this), "LongNameEdit");
  // Each caption serves as both the visible label and the accessible name of its edit.
  const struct {
    const char* Caption;
    QLineEdit* Edit;
  } rows[] = {{Shell::kFixupIcon, FIcon}, {Shell::kFixupShortName, FShortName}, {Shell::kFixupLongName, FLongName}};
  for (const auto& row : rows) {
    row.Edit->setAccessibleName(Q(row.Caption));
    row.Edit->setMinimumWidth(280);
    auto* label = new QLabel(Q(row.Caption), this);
    // The buddy lets the label's mnemonic move focus to its edit.
    label->setBuddy(row.Edit);
    fields->addRow(label, row.Edit);
  }
  layout->addLayout(fields);
  FNoSave = Captioned(new QCheckBox(Q(Shell::kFixupNoSave), this), "NoSaveCheck");
  layout->addWidget(FNoSave);
  // No help button is asked for, so the null pointer for help is never written.
  layout->addLayout(OkCancelRow(this, false, nullptr));
}

// The text is converted to UTF-8 for the tree.
std::string TFixupTemplateForm::Icon() const { return FIcon->text().toStdString(); }
std::string TFixupTemplateForm::ShortName() const { return FShortName->text().toStdString(); }
std::string TFixupTemplateForm::LongName() const { return FLongName->text().toStdString(); }
bool TFixupTemplateForm::NoSave() const { return FNoSave->isChecked(); }
