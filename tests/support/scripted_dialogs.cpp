/*
 * Installs a dialog responder for the lifetime of a TScriptedDialogs and answers each request from
 * a queue filled by Answer and AnswerFile. Every request is recorded before it is answered, so
 * Requests and Texts also show the ones that failed the test. The destructor puts the earlier
 * responder back and fails the test when answers were queued but never asked for.
 */
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace CvTest {

namespace {

// Builds the text used in failure messages, so a test failure names the dialog and its text or
// file name.
std::string Describe(const Utils::TDialogRequest& request) {
  switch (request.Kind) {
    case Utils::TDialogKind::MessageBox: return "message box \"" + request.Text + "\"";
    case Utils::TDialogKind::OpenFile: return "open dialog for \"" + request.FileName + "\"";
    case Utils::TDialogKind::SaveFile: return "save dialog for \"" + request.FileName + "\"";
  }
  // Reached only for a kind value outside the three listed.
  return "dialog";
}

}  // namespace

TScriptedDialogs::TScriptedDialogs() {
  // The previous responder is kept so the destructor can restore it; nesting two TScriptedDialogs
  // therefore unwinds in reverse order.
  FPrevious = Utils::SetDialogResponder([this](const Utils::TDialogRequest& request) {
    // Recorded first, so even an unexpected request appears in Requests.
    FRequests.push_back(request);
    if (FAnswers.empty()) {
      ADD_FAILURE() << "unexpected " << Describe(request);
      return Utils::TDialogResult{Utils::mrCancel};
    }
    const TAnswer answer = FAnswers.front();
    FAnswers.pop_front();
    // The mismatched answer has already been popped, so the following requests get the answers
    // queued after it.
    if (answer.FileOnly && request.Kind == Utils::TDialogKind::MessageBox) {
      ADD_FAILURE() << "a file dialog was scripted, but the program asked: " << Describe(request);
      return Utils::TDialogResult{Utils::mrCancel};
    }
    return answer.Result;
  });
}

// Restoring comes first, so no dialog raised after this point reaches this object's queue.
TScriptedDialogs::~TScriptedDialogs() {
  Utils::SetDialogResponder(std::move(FPrevious));
  EXPECT_TRUE(FAnswers.empty()) << FAnswers.size() << " scripted answers were never asked for";
}

TScriptedDialogs& TScriptedDialogs::Answer(int modalResult) {
  FAnswers.push_back({Utils::TDialogResult{modalResult}, false});
  return *this;
}

TScriptedDialogs& TScriptedDialogs::AnswerFile(int modalResult, const std::string& fileName, bool readOnly) {
  FAnswers.push_back({Utils::TDialogResult{modalResult, fileName, readOnly}, true});
  return *this;
}

std::vector<std::string> TScriptedDialogs::Texts() const {
  std::vector<std::string> texts;
  for (const auto& r : FRequests)
    if (r.Kind == Utils::TDialogKind::MessageBox) texts.push_back(r.Text);
  return texts;
}

}  // namespace CvTest
