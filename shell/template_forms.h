// The forms of the template functions (shell/templates.h runs them). Every child carries its
// name as objectName and accessible description; buttons and boxes carry their captions as
// accessible names.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QWidget>

#include <string>
#include <vector>

#include "shell/template_list.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabBar;

// A dialog with a help context: its "HelpBtn" and F1 open that page of the help.
class TTemplateHelpDialog : public QDialog {
public:
  TTemplateHelpDialog(QWidget* owner, int helpContext);
  int HelpContext() const { return FHelpContext; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void ShowHelp();

private:
  int FHelpContext;
};

// The new-project dialog: group "ChoiceGroup" (title "  Create a New Project Using  ") with
// "TemplateRadio", "OpenRadio", "WizardRadio", "EmptyRadio", "PreviousRadio"; label
// "HintPanel"; buttons "OKBtn", "CancelBtn", "HelpBtn". Help context 110010.
class TNewProjectDlg : public TTemplateHelpDialog {
public:
  // `previousProject`: the file offered by "PreviousRadio" (empty: none, the choice is
  // disabled). `storedCode`: the choice checked at first; nothing is checked for a code that
  // is no enabled choice.
  TNewProjectDlg(QWidget* owner, const std::string& caption, const std::string& previousProject, int storedCode);
  // The checked choice's code (Shell::kNewProject...), kNewProjectOpen when none is checked.
  int Code() const;

  // The caption of the previous-project choice for `previousProject` (empty: none).
  static QString PreviousCaption(const std::string& previousProject);

private:
  std::vector<QRadioButton*> FChoices;  // indexed by code
};

// The description box of the template selection: draws its text centred and word-wrapped in
// a rectangle of 80 per cent of its width and height, centred in the box.
class TTemplateDescription : public QWidget {
public:
  explicit TTemplateDescription(QWidget* parent);
  void SetText(const QString& text);
  QString Text() const { return FText; }
  // The rectangle the text is drawn in, for a box of `box`.
  static QRect TextRect(const QRect& box);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString FText;
};

// The template selection dialog "Templates": tab bar "TemplateTabs", large-icon list
// "TemplateList", description "DescriptionBox", buttons "OKBtn", "CancelBtn", "HelpBtn".
// Help context 110020. A double click on an item accepts the dialog.
class TSelectTemplateDialog : public TTemplateHelpDialog {
public:
  // Lists the template directory `root`; selects tab `storedTab` (tab 0 when there is no
  // such tab) and, on that tab only, item `storedItem`.
  TSelectTemplateDialog(QWidget* owner, const std::string& root, int storedTab, int storedItem);

  int CurrentTab() const;
  // The selected item's index, -1 when none.
  int SelectedIndex() const;
  // The selected item's full file name, empty when none.
  std::string SelectedFile() const;
  const std::vector<Shell::TIconInfo>& Items() const { return FItems; }

  // OK: when the list holds exactly one item and none is selected, that one is taken.
  void accept() override;

private:
  void FillTab(int tab);
  void ShowDescription();

  std::string FRoot;
  std::vector<std::string> FTabNames;
  std::vector<Shell::TIconInfo> FItems;
  int FStoredTab;
  int FStoredItem;
  QTabBar* FTabs;
  QListWidget* FList;
  TTemplateDescription* FDescription;
};

// "Fixup Template": edits "IconEdit", "ShortNameEdit", "LongNameEdit", box "NoSaveCheck",
// buttons "OKBtn", "CancelBtn"; all start empty.
class TFixupTemplateForm : public QDialog {
public:
  explicit TFixupTemplateForm(QWidget* owner);
  std::string Icon() const;
  std::string ShortName() const;
  std::string LongName() const;
  bool NoSave() const;

private:
  QLineEdit* FIcon;
  QLineEdit* FShortName;
  QLineEdit* FLongName;
  QCheckBox* FNoSave;
};
