/*
 * Tests the message-dialog layer of Utils in two ways. First it uses CvTest::TScriptedDialogs,
 * which records each request and replies with the answers queued by Answer, so texts, kinds,
 * buttons, captions and help contexts can be checked without any window. Then the QtMessageBox
 * fixture drives a real QMessageBox by clicking one of its buttons from a zero-delay timer. The
 * scripted object must exist before the utility call. The timer must be armed before the modal
 * call, because that call blocks until the box closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "util/Utils.h"

namespace {

using namespace Utils;

TEST(DialogSeam, UtilityMessagesHaveTheirTextsKindsAndButtons) {
  CvTest::TScriptedDialogs dialogs;
  // One queued answer per box: NotImplemented and both InternalError calls each show a box, and
  // the raising variant shows its box before it throws.
  dialogs.Answer(mrOk).Answer(mrOk).Answer(mrOk);

  NotImplemented();
  InternalError(false);
  // The EConvertError clause is tried first, so a conversion error counts as a failure instead of
  // falling into the general Exception clause.
  try {
    InternalError(true);
    ADD_FAILURE() << "InternalError(true) must raise";
  } catch (const EConvertError&) {
    ADD_FAILURE() << "a general exception, not a conversion error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "");
  }

  ASSERT_EQ(dialogs.Requests().size(), 3u);
  const auto& notImplemented = dialogs.Requests()[0];
  EXPECT_EQ(notImplemented.Text, "This function is not implemented yet.");
  EXPECT_EQ(notImplemented.Type, mtInformation);
  EXPECT_EQ(notImplemented.Buttons, TMsgDlgButtons{mbOK});
  // Requests 1 and 2 come from InternalError(false) and InternalError(true); both show the same
  // text, kind and buttons.
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(dialogs.Requests()[i].Text, "Internal error");
    EXPECT_EQ(dialogs.Requests()[i].Type, mtError);
    EXPECT_EQ(dialogs.Requests()[i].Buttons, TMsgDlgButtons{mbOK});
  }
}

TEST(DialogSeam, PassesRequestThroughAndReturnsTheAnswer) {
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(mrNo);
  // The queued mrNo comes back unchanged, and caption, help context and button set reach the
  // request as given.
  EXPECT_EQ(MessageDlgCaption("Save", "Save changes?", mtConfirmation, {mbYes, mbNo, mbCancel, mbHelp}, 100060),
            mrNo);
  const auto& r = dialogs.Requests().at(0);
  EXPECT_EQ(r.Caption, "Save");
  EXPECT_EQ(r.HelpContext, 100060);
  EXPECT_TRUE(r.Buttons.Contains(mbHelp));
  EXPECT_FALSE(r.Buttons.Contains(mbOK));
}

// DefaultAnswer picks the declining choice when one exists. Cancel wins over No, Abort is taken
// from abort/retry/ignore, a lone OK gives mrOk, and an empty set still gives mrCancel.
TEST(DialogSeam, DefaultAnswerNeverAgreesWhenItCanDecline) {
  const struct {
    const char* name;
    TMsgDlgButtons buttons;
    int answer;
  } cases[] = {
      {"yes/no/cancel", {mbYes, mbNo, mbCancel}, mrCancel},
      {"yes/no", {mbYes, mbNo}, mrNo},
      {"abort/retry/ignore", {mbAbort, mbRetry, mbIgnore}, mrAbort},
      {"ok", {mbOK}, mrOk},
      {"none", {}, mrCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultAnswer(c.buttons), c.answer);
  }
}

// The real message box, driven the way a user would: a click on one of its buttons.
class QtMessageBox : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
  }

  // Clicks the button with `text` in the next modal box; records every button caption.
  void ClickWhenShown(const QString& text) {
    // Runs once the modal loop spins. If the box is not yet the active modal widget, the lambda
    // re-arms itself for the next turn instead of giving up.
    QTimer::singleShot(0, [this, text] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        ClickWhenShown(text);
        return;
      }
      FCaption = box->windowTitle();
      FIcon = box->icon();
      for (auto* b : box->buttons()) {
        // Mnemonic '&' markers are stripped so captions compare against plain text such as "Yes".
        FButtons << b->text().remove('&');
        if (b->text().remove('&') == text) FToClick = b;
      }
      if (FToClick != nullptr) FToClick->click();
      // A Help click must leave the box open. Its visibility is recorded, then No ends the modal
      // call, which is why the help test expects mrNo.
      if (text == "Help") {
        FStillOpen = box->isVisible();
        box->button(QMessageBox::No)->click();
      }
    });
  }

  QString FCaption;
  QMessageBox::Icon FIcon = QMessageBox::NoIcon;
  QStringList FButtons;
  QAbstractButton* FToClick = nullptr;
  bool FStillOpen = false;
};

TEST_F(QtMessageBox, ShowsTheRequestAndReturnsTheClickedButton) {
  ClickWhenShown("Yes");
  EXPECT_EQ(MessageDlgCaption("Question", "Go on?", mtConfirmation, {mbYes, mbNo}), mrYes);
  EXPECT_EQ(FCaption, "Question");
  EXPECT_EQ(FIcon, QMessageBox::Question);
  EXPECT_EQ(FButtons.size(), 2);
}

TEST_F(QtMessageBox, HelpShowsTheTopicAndKeepsTheBoxOpen) {
  int helpAsked = 0;
  // The handler records the context passed on Help; it is reset to empty afterwards so later tests
  // see no handler.
  SetDialogHelpHandler([&](int32_t context) { helpAsked = context; });
  ClickWhenShown("Help");
  EXPECT_EQ(MessageDlg("Failed", mtError, {mbYes, mbNo, mbHelp}, 100040), mrNo);
  SetDialogHelpHandler({});
  EXPECT_EQ(helpAsked, 100040);
  EXPECT_TRUE(FStillOpen);
  EXPECT_EQ(FIcon, QMessageBox::Critical);
}

}  // namespace
