// Scripts the dialog seam for a test: every request is recorded, and answered from a
// queue of modal results. A request with nothing left to answer it fails the test and
// is answered with Cancel.
#pragma once

#include <deque>
#include <vector>

#include "util/Utils.h"

namespace CvTest {

class TScriptedDialogs {
public:
  TScriptedDialogs();
  ~TScriptedDialogs();
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  // Queues the answer to the next request.
  TScriptedDialogs& Answer(int modalResult);

  const std::vector<Utils::TDialogRequest>& Requests() const { return FRequests; }
  // The texts of all message boxes shown so far, in order.
  std::vector<std::string> Texts() const;
  size_t Pending() const { return FAnswers.size(); }

private:
  std::vector<Utils::TDialogRequest> FRequests;
  std::deque<int> FAnswers;
  Utils::TDialogResponder FPrevious;
};

}  // namespace CvTest
