// The dialog seam: every modal interaction of every Corvane window goes through here
// (part of unit Utils; include "util/Utils.h").
//
// In the program the seam shows the Qt dialog. Tests install a responder that sees each
// request and answers it, so no test waits on a real modal dialog. Called on the
// user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/Sets.h"
#include "util/cv32util_export.h"

namespace Utils {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Modal results: the button that closed a dialog.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;

enum class TDialogKind { MessageBox };

// One modal request as a responder sees it.
struct TDialogRequest {
  TDialogKind Kind = TDialogKind::MessageBox;
  std::string Caption;  // empty: the application's title
  std::string Text;
  TMsgDlgType Type = mtInformation;
  TMsgDlgButtons Buttons;
  int32_t HelpContext = 0;
};

struct TDialogResult {
  int ModalResult = mrNone;
};

using TDialogResponder = std::function<TDialogResult(const TDialogRequest&)>;

// Installs the responder that answers every request from now on; an empty one restores the
// real dialogs. Returns the responder it replaces.
CV32UTIL_EXPORT TDialogResponder SetDialogResponder(TDialogResponder responder);

// Runs one request through the responder, or shows the real dialog.
CV32UTIL_EXPORT TDialogResult ExecuteDialog(const TDialogRequest& request);

// Message box with a caption; returns the modal result of the button pressed.
CV32UTIL_EXPORT int MessageDlgCaption(const std::string& caption, const std::string& text, TMsgDlgType type,
                                      TMsgDlgButtons buttons, int32_t helpContext = 0);
// Message box with the application's title as caption.
CV32UTIL_EXPORT int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                               int32_t helpContext = 0);

// The answer a dialog gives when nobody can be asked (no window system, or a program
// without a user interface): Cancel, else No, else the first button of Abort/Ignore/OK/Yes.
CV32UTIL_EXPORT int DefaultAnswer(TMsgDlgButtons buttons);

// Called when the user presses Help in a message box; the dialog stays open. Installed by
// the help code; without one Help does nothing.
CV32UTIL_EXPORT void SetDialogHelpHandler(std::function<void(int32_t helpContext)> handler);

}  // namespace Utils
