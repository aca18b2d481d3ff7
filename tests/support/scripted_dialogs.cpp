#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace CvTest {

TScriptedDialogs::TScriptedDialogs() {
  FPrevious = Utils::SetDialogResponder([this](const Utils::TDialogRequest& request) {
    FRequests.push_back(request);
    if (FAnswers.empty()) {
      ADD_FAILURE() << "unexpected dialog: \"" << request.Text << "\"";
      return Utils::TDialogResult{Utils::mrCancel};
    }
    const int answer = FAnswers.front();
    FAnswers.pop_front();
    return Utils::TDialogResult{answer};
  });
}

TScriptedDialogs::~TScriptedDialogs() {
  Utils::SetDialogResponder(std::move(FPrevious));
  EXPECT_TRUE(FAnswers.empty()) << FAnswers.size() << " scripted answers were never asked for";
}

TScriptedDialogs& TScriptedDialogs::Answer(int modalResult) {
  FAnswers.push_back(modalResult);
  return *this;
}

std::vector<std::string> TScriptedDialogs::Texts() const {
  std::vector<std::string> texts;
  for (const auto& r : FRequests) texts.push_back(r.Text);
  return texts;
}

}  // namespace CvTest
