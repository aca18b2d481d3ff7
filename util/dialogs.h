// The dialog seam: every modal interaction of every Corvane window goes through here
// (part of unit Utils; include "util/Utils.h").
//
// In the program the seam shows the Qt dialog (see SetDialogPresenter). Tests install a
// responder that sees each request and answers it, so no test waits on a real modal dialog.
// Called on the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "util/Sets.h"
#include "util/cv32utilcore_export.h"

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

enum class TDialogKind { MessageBox, OpenFile, SaveFile };

// One modal request as a responder sees it. The message-box fields come first; the file
// fields are used by OpenFile and SaveFile only.
struct TDialogRequest {
  TDialogKind Kind = TDialogKind::MessageBox;
  std::string Caption;  // empty: the application's title (message box), "Open"/"Save As" (file)
  std::string Text;
  TMsgDlgType Type = mtInformation;
  TMsgDlgButtons Buttons;
  int32_t HelpContext = 0;

  // The caller's filter as given ("desc|pattern|desc|pattern…", already cut to its limit)
  // and the same filter as Qt name filters ("desc (pattern pattern)").
  std::string Filter;
  std::vector<std::string> NameFilters;
  std::string DefaultExt;  // appended when the user types a name without one; no leading "."
  std::string FileName;    // the name the dialog starts with
  std::string InitialDir;  // empty: the file name's folder, else the current one
  bool ShowReadOnly = false;     // an "Open as read-only" check box is shown
  bool FileMustExist = false;    // only existing files are accepted
  bool OverwritePrompt = false;  // choosing an existing file asks before replacing it
};

// The answer to a request. A file dialog accepted reports mrOk with the chosen name and the
// read-only check box's state; cancelled, mrCancel and the other fields empty.
struct TDialogResult {
  TDialogResult() = default;
  // Not explicit, so that a responder can answer a message box with `return {mrYes};`.
  TDialogResult(int modalResult) : ModalResult(modalResult) {}
  TDialogResult(int modalResult, std::string fileName, bool readOnly)
      : ModalResult(modalResult), FileName(std::move(fileName)), ReadOnly(readOnly) {}

  int ModalResult = mrNone;
  std::string FileName;
  bool ReadOnly = false;
};

using TDialogResponder = std::function<TDialogResult(const TDialogRequest&)>;

// Installs the responder that answers every request from now on; an empty one restores the
// real dialogs. Returns the responder it replaces.
CV32UTILCORE_EXPORT TDialogResponder SetDialogResponder(TDialogResponder responder);

// Runs one request through the responder, else through the presenter, else answers it as
// nobody can be asked: a message box with DefaultAnswer, a file dialog with mrCancel.
CV32UTILCORE_EXPORT TDialogResult ExecuteDialog(const TDialogRequest& request);

// What shows the real dialogs. The utility package's Qt library (cv32util) installs its own
// when it loads, so a program without it (a console tool) never meets a window.
using TDialogPresenter = TDialogResult (*)(const TDialogRequest& request);
CV32UTILCORE_EXPORT void SetDialogPresenter(TDialogPresenter presenter);

// Message box with a caption; returns the modal result of the button pressed.
CV32UTILCORE_EXPORT int MessageDlgCaption(const std::string& caption, const std::string& text, TMsgDlgType type,
                                          TMsgDlgButtons buttons, int32_t helpContext = 0);
// Message box with the application's title as caption.
CV32UTILCORE_EXPORT int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                   int32_t helpContext = 0);

// How many modal interactions (message boxes, file dialogs, modal forms) are open right now,
// nested ones counted each. Something that arrives from outside while one is open (an
// automation call) must not start a second command inside the first.
CV32UTILCORE_EXPORT int ModalInteractionsOpen();

// Counts one open modal interaction for its lifetime (ExecuteDialog and RunModalForm use it).
class CV32UTILCORE_EXPORT TModalInteraction {
public:
  TModalInteraction();
  ~TModalInteraction();
  TModalInteraction(const TModalInteraction&) = delete;
  TModalInteraction& operator=(const TModalInteraction&) = delete;
};

// The answer a dialog gives when nobody can be asked (no window system, or a program
// without a user interface): Cancel, else No, else the first button of Abort/Ignore/OK/Yes.
CV32UTILCORE_EXPORT int DefaultAnswer(TMsgDlgButtons buttons);

}  // namespace Utils
