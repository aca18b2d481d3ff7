// The real dialogs behind the dialog seam.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <functional>
#include <utility>

#include "util/dialogs.h"

namespace Utils {

TDialogResult ShowQtDialog(const TDialogRequest& request);

namespace {

std::function<void(int32_t)>& HelpHandler() {
  static std::function<void(int32_t)> handler;
  return handler;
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
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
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
  box.setAccessibleDescription(QStringLiteral("MessageBox"));
  for (const auto& b : kButtons) {
    if (!request.Buttons.Contains(b.Button)) continue;
    // mbAll and mbYesToAll share Qt's "Yes to All"; the first one present wins.
    if (box.button(b.Standard) == nullptr) box.addButton(b.Standard);
  }
  if (request.Buttons.Contains(mbHelp)) {
    // Help asks for the topic and leaves the question open, so it is an ordinary button
    // whose click is intercepted rather than one of the dialog's closing buttons.
    auto* help = new QPushButton(QMessageBox::tr("&Help"), &box);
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

}  // namespace

void SetDialogHelpHandler(std::function<void(int32_t)> handler) { HelpHandler() = std::move(handler); }

TDialogResult ShowQtDialog(const TDialogRequest& request) {
  // Without a running application there is nobody to ask: say it on standard error and
  // take the safe answer, so a tool without windows never blocks.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "%s\n", request.Text.c_str());
    return {DefaultAnswer(request.Buttons)};
  }
  switch (request.Kind) {
    case TDialogKind::MessageBox: return ShowMessageBox(request);
  }
  return {mrCancel};
}

}  // namespace Utils
