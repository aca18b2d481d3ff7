// Scripts the dialog seam for a test: every request is recorded, and answered from a
// queue of answers. A request with nothing left to answer it fails the test and is
// answered with Cancel.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "util/Utils.h"

namespace CvTest {

class TScriptedDialogs {
public:
  TScriptedDialogs();
  ~TScriptedDialogs();
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  // Queues the answer to the next request, of any kind.
  TScriptedDialogs& Answer(int modalResult);
  // Queues the answer to the next request, which must be a file dialog: the button that
  // closed it, the chosen name and the state of its read-only check box.
  TScriptedDialogs& AnswerFile(int modalResult, const std::string& fileName = {}, bool readOnly = false);

  const std::vector<Utils::TDialogRequest>& Requests() const { return FRequests; }
  // The texts of all message boxes shown so far, in order.
  std::vector<std::string> Texts() const;
  size_t Pending() const { return FAnswers.size(); }

private:
  struct TAnswer {
    Utils::TDialogResult Result;
    bool FileOnly = false;
  };
  std::vector<Utils::TDialogRequest> FRequests;
  std::deque<TAnswer> FAnswers;
  Utils::TDialogResponder FPrevious;
};

}  // namespace CvTest
