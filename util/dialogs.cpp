/*
 * Each message box and dialog request is built here and passed to ExecuteDialog, which answers it
 * from the installed responder if there is one, else from the presenter, else with a fixed
 * default. The responder, the presenter and the count of open interactions live in function-local
 * statics, and TModalInteraction raises and lowers that count around each request.
 */
#include "util/dialogs.h"

#include <utility>

#include "util/Sysutils.h"
#include "util/conversions.h"
#include "util/util_texts.h"

namespace Utils {

namespace {

TDialogResponder& Responder() {
  static TDialogResponder responder;
  return responder;
}

TDialogPresenter& Presenter() {
  static TDialogPresenter presenter = nullptr;
  return presenter;
}

int& OpenInteractions() {
  static int open = 0;
  return open;
}

}  // namespace

int ModalInteractionsOpen() { return OpenInteractions(); }

TModalInteraction::TModalInteraction() { ++OpenInteractions(); }

TModalInteraction::~TModalInteraction() { --OpenInteractions(); }

TDialogResponder SetDialogResponder(TDialogResponder responder) {
  // Hands back the previous responder so that a caller can put it back later.
  return std::exchange(Responder(), std::move(responder));
}

void SetDialogPresenter(TDialogPresenter presenter) { Presenter() = presenter; }

TDialogResult ExecuteDialog(const TDialogRequest& request) {
  // The count stays raised while the responder or presenter runs, and the destructor lowers it
  // even when they throw.
  const TModalInteraction open;
  // The responder is checked before the presenter, so an installed responder overrides the real
  // dialogs.
  if (Responder()) return Responder()(request);
  if (Presenter() != nullptr) return Presenter()(request);
  if (request.Kind == TDialogKind::MessageBox) return {DefaultAnswer(request.Buttons)};
  return {mrCancel};
}

int MessageDlgCaption(const std::string& caption, const std::string& text, TMsgDlgType type,
                      TMsgDlgButtons buttons, int32_t helpContext) {
  TDialogRequest request;
  request.Kind = TDialogKind::MessageBox;
  request.Caption = caption;
  request.Text = text;
  request.Type = type;
  request.Buttons = buttons;
  request.HelpContext = helpContext;
  return ExecuteDialog(request).ModalResult;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int32_t helpContext) {
  return MessageDlgCaption({}, text, type, buttons, helpContext);
}

int DefaultAnswer(TMsgDlgButtons buttons) {
  // The safest answer first: nothing is done that the user did not ask for.
  static constexpr std::pair<TMsgDlgBtn, int> order[] = {
      {mbCancel, mrCancel}, {mbNo, mrNo}, {mbNoToAll, mrNoToAll}, {mbAbort, mrAbort}, {mbIgnore, mrIgnore},
      {mbOK, mrOk},         {mbYes, mrYes}, {mbRetry, mrRetry},   {mbAll, mrAll},     {mbYesToAll, mrYesToAll},
  };
  // Examples: {mbYes, mbNo, mbCancel} gives mrCancel, {mbYes, mbNo} gives mrNo and {mbOK} gives
  // mrOk. An empty set, or only mbHelp, falls through to mrCancel.
  for (const auto& [button, result] : order)
    if (buttons.Contains(button)) return result;
  return mrCancel;
}

void NotImplemented() { MessageDlg(UtilTexts::kNotImplemented, mtInformation, {mbOK}); }

void InternalError(bool raise) {
  MessageDlg(UtilTexts::kInternalError, mtError, {mbOK});
  if (raise) throw Exception("");
}

}  // namespace Utils
