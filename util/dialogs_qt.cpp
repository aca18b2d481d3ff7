// The real dialogs behind the dialog seam, and the seam that shows modal forms.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <utility>

#include "util/application.h"
#include "util/dialogs.h"
#include "util/form_helpers.h"
#include "util/forms.h"
#include "util/util_texts.h"

namespace Utils {

TDialogResult ShowQtDialog(const TDialogRequest& request);

namespace {

std::function<void(int32_t)>& HelpHandler() {
  static std::function<void(int32_t)> handler;
  return handler;
}

TModalFormRunner& FormRunner() {
  static TModalFormRunner runner;
  return runner;
}

struct TButtonMap {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Standard;
  int ModalResult;
};

constexpr TButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
};

const char* TypeCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return UtilTexts::kWarningCaption;
    case mtError: return UtilTexts::kErrorCaption;
    case mtInformation: return UtilTexts::kInformationCaption;
    case mtConfirmation: return UtilTexts::kConfirmCaption;
    case mtCustom: break;
  }
  return "";
}

QMessageBox::Icon TypeIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

TDialogResult ShowMessageBox(const TDialogRequest& request) {
  QString caption = QString::fromStdString(request.Caption);
  if (caption.isEmpty()) caption = QApplication::applicationName();
  if (caption.isEmpty()) caption = QString::fromUtf8(TypeCaption(request.Type));

  QMessageBox box(TypeIcon(request.Type), caption, QString::fromStdString(request.Text));
  Forms::Named(&box, "MessageBox");
  for (const auto& b : kButtons) {
    if (!request.Buttons.Contains(b.Button)) continue;
    // mbAll and mbYesToAll share Qt's "Yes to All"; the first one present wins.
    if (box.button(b.Standard) == nullptr) box.addButton(b.Standard);
  }
  if (request.Buttons.Contains(mbHelp)) {
    // Help asks for the topic and leaves the question open, so it is an ordinary button
    // whose click is intercepted rather than one of the dialog's closing buttons.
    auto* help = new QPushButton(QMessageBox::tr(UtilTexts::kHelpButton), &box);
    box.addButton(help, QMessageBox::HelpRole);
    help->disconnect();
    QObject::connect(help, &QPushButton::clicked, &box, [context = request.HelpContext] {
      if (HelpHandler()) HelpHandler()(context);
    });
  }
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
  box.exec();

  const auto standard = box.standardButton(box.clickedButton());
  for (const auto& b : kButtons)
    if (b.Standard == standard && request.Buttons.Contains(b.Button)) return {b.ModalResult};
  if (standard == QMessageBox::Ok) return {mrOk};
  // Closed with Escape or the window's close button.
  return {request.Buttons.Contains(mbCancel) ? mrCancel : DefaultAnswer(request.Buttons)};
}

// The file dialog is Qt's own rather than the desktop's, because only Qt's can carry the
// read-only check box; it is owned by the main window so that it stays above it.
TDialogResult ShowFileDialog(const TDialogRequest& request) {
  const bool open = request.Kind == TDialogKind::OpenFile;
  QString caption = QString::fromStdString(request.Caption);
  if (caption.isEmpty()) caption = open ? QFileDialog::tr(UtilTexts::kOpenCaption) : QFileDialog::tr(UtilTexts::kSaveAsCaption);

  QFileDialog dialog(GetMainForm(), caption);
  Forms::Named(&dialog, open ? "OpenFileDialog" : "SaveFileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The list shows the descriptions as the caller wrote them; the patterns only filter.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.NameFilters.empty()) {
    QStringList filters;
    for (const auto& f : request.NameFilters) filters << QString::fromStdString(f);
    dialog.setNameFilters(filters);
  }
  dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
  if (!request.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(request.InitialDir));
  // A name with a folder of its own opens that folder instead of the initial one.
  if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));

  QCheckBox* readOnly = nullptr;
  if (request.ShowReadOnly) {
    readOnly = Forms::Named(new QCheckBox(QFileDialog::tr(UtilTexts::kOpenReadOnly), &dialog), "ReadOnlyCheckBox");
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout() != nullptr)
      dialog.layout()->addWidget(readOnly);
  }

  if (dialog.exec() != QDialog::Accepted) return {mrCancel};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return {mrCancel};
  return {mrOk, files.front().toStdString(), readOnly != nullptr && readOnly->isChecked()};
}

}  // namespace

TModalFormRunner SetModalFormRunner(TModalFormRunner runner) {
  return std::exchange(FormRunner(), std::move(runner));
}

int RunModalForm(QDialog& form) {
  const TModalInteraction open;
  if (FormRunner()) return FormRunner()(form);
  return form.exec();
}

void SetDialogHelpHandler(std::function<void(int32_t)> handler) { HelpHandler() = std::move(handler); }

TDialogResult ShowQtDialog(const TDialogRequest& request) {
  // Without a running application there is nobody to ask: say it on standard error and
  // take the safe answer, so a tool without windows never blocks. A file dialog is
  // cancelled.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    if (request.Kind != TDialogKind::MessageBox) return {mrCancel};
    std::fprintf(stderr, "%s\n", request.Text.c_str());
    return {DefaultAnswer(request.Buttons)};
  }
  switch (request.Kind) {
    case TDialogKind::MessageBox: return ShowMessageBox(request);
    case TDialogKind::OpenFile:
    case TDialogKind::SaveFile: return ShowFileDialog(request);
  }
  return {mrCancel};
}

}  // namespace Utils
