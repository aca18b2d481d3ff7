// TPluginWindow: options, bad port indexes through the dialog seam, the idle dispatch of
// messages through the Qt event loop, and the notice that a window went away.
#include <QEventLoop>
#include <QTimer>

#include "tests/host/kernel/kernel_fixture.h"

namespace KernelTest {
namespace {

class PluginWindow : public TKernelTest {};

// A window with one in-port and one out-port of kind "probe"; its handler can run a nested
// event loop, as a handler that asks a modal question does.
class TProbeWindow : public TPluginWindow {
public:
  explicit TProbeWindow(QWidget* owner) : TPluginWindow(owner) { FIn.SetHandler(this, &TProbeWindow::MsgHandler); }
  int GetInportCount() override { return 1; }
  TMessageQueue* GetInports(int index) override { return index == 0 ? &FIn : TPluginWindow::GetInports(index); }
  int GetOutportCount() override { return 1; }
  TMessagePort* GetOutports(int index) override { return index == 0 ? &FOut : TPluginWindow::GetOutports(index); }
  void MsgHandler(const TKFMessage* msg) override {
    ++Received;
    msg->Release();
    // A copy: the callback may replace itself.
    if (const std::function<void()> callback = NestedLoop) callback();
  }

  int Received = 0;
  std::function<void()> NestedLoop;

private:
  TMessageQueue FIn{this, 0, "probe"};
  TMessagePort FOut{"probe"};
};

void Post(TMessagePort* port) {
  auto* msg = TKFCanMessage::Create();
  port->PostMessage(msg);
  msg->Release();
}

TEST_F(PluginWindow, OptionsKeepOrdinalsZeroToFive) {
  TProbeWindow window(FMain);
  const struct {
    const char* name;
    uint32_t mask;
    uint32_t kept;
    bool freesItself;
  } cases[] = {
      {"options dialog (0 and 5)", 0x21, 0x21, true},
      {"board link (1)", 0x02, 0x02, false},
      {"bits above 5 dropped", 0xFFFFFFC4u, 0x04, false},
      {"all", 0x3F, 0x3F, true},
      {"none", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.SetOptions(TPluginWindowOptions::FromMask(c.mask));
    EXPECT_EQ(window.GetOptions().Mask(), c.kept);
    EXPECT_EQ(window.testAttribute(Qt::WA_DeleteOnClose), c.freesItself);
    EXPECT_EQ(window.windowModality(), c.freesItself ? Qt::ApplicationModal : Qt::NonModal);
  }
  window.SetOptions({});
  EXPECT_EQ(window.parentWidget(), FMain);
  EXPECT_TRUE(window.isWindow()) << "a plug-in window is a top-level window";
}

TEST_F(PluginWindow, BadPortIndexIsReportedThroughTheDialogSeam) {
  TPluginWindow* source = Add(kSource);
  TPluginWindow base(FMain);
  const struct {
    const char* name;
    TPluginWindow* window;
    bool inport;
    int index;
  } cases[] = {
      {"in-port beyond the count", source, true, 1},
      {"out-port beyond the count", source, false, 2},
      {"negative index", source, true, -3},
      {"base window has no ports", &base, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FDialogs.Answer(Utils::mrOk);
    const size_t before = FDialogs.Requests().size();
    const void* port = c.inport ? static_cast<const void*>(c.window->GetInports(c.index))
                                : static_cast<const void*>(c.window->GetOutports(c.index));
    EXPECT_EQ(port, nullptr);
    ASSERT_EQ(FDialogs.Requests().size(), before + 1);
    const Utils::TDialogRequest& request = FDialogs.Requests().back();
    EXPECT_EQ(request.Text, NoSuchPortText(c.index));
    EXPECT_EQ(request.Type, Utils::mtError);
    EXPECT_EQ(request.Buttons, Utils::TMsgDlgButtons{Utils::mbOK});
  }
  EXPECT_NE(source->GetInports(0), nullptr) << "a valid index asks nothing";
}

TEST_F(PluginWindow, PostedMessagesArriveWhenTheEventLoopIsIdle) {
  TPluginWindow* source = Add(kSource);
  TPluginWindow* sink = Add(kSink);
  auto* frame = TKFCanMessage::Create();
  frame->Id = 0x123;
  source->GetOutports(0)->PostMessage(frame);
  frame->Release();
  EXPECT_EQ(Received(sink, 0), 0) << "a handler ran inside PostMessage";

  // Only the event loop runs: the kernel must have woken it.
  ProcessEvents();
  EXPECT_EQ(Received(sink, 0), 1);
  EXPECT_EQ(LabelText(sink, "LastId"), QStringLiteral("291"));
  EXPECT_EQ(Received(sink, 1), 0) << "a can frame reached the command in-port";
}

TEST_F(PluginWindow, OtherQueuesDispatchWhileAHandlerRunsANestedLoop) {
  auto* asker = new TProbeWindow(FMain);
  auto* other = new TProbeWindow(FMain);
  auto* feeder = new TProbeWindow(FMain);
  for (TPluginWindow* window : {asker, other, feeder}) ASSERT_TRUE(FManager->AdoptWindow(window));
  ASSERT_TRUE(FManager->Disconnect(feeder, 0, asker, 0));  // the asker hears `other` only

  bool otherServedMeanwhile = false;
  QEventLoop* running = nullptr;
  other->NestedLoop = [&] {
    if (running == nullptr) return;
    otherServedMeanwhile = true;
    running->quit();
  };
  asker->NestedLoop = [&] {
    asker->NestedLoop = nullptr;
    // The message for `other` is posted from inside the handler and must arrive before the
    // handler returns, as it does while a modal question is open.
    Post(feeder->GetOutports(0));
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    running = &loop;
    loop.exec();
    running = nullptr;
  };
  Post(other->GetOutports(0));  // reaches asker (and feeder)
  ProcessEvents();
  EXPECT_TRUE(otherServedMeanwhile);
  EXPECT_EQ(asker->Received, 1);
}

TEST_F(PluginWindow, GoingAwayIsReportedOnceWithTheWindow) {
  std::vector<TPluginWindow*> gone;
  TPluginWindow::SetWindowGoneHandler([&gone](TPluginWindow* window) { gone.push_back(window); });
  TPluginWindow* sink = Add(kSink);
  TPluginWindow* dialog = Add(kSink);
  dialog->SetOptions({pwoNotStored, pwoDialog});

  dialog->close();  // frees itself
  ProcessEvents();
  delete sink;
  TPluginWindow::SetWindowGoneHandler({});

  EXPECT_EQ(gone, (std::vector<TPluginWindow*>{dialog, sink}));
  EXPECT_TRUE(FManager->Windows().empty()) << "the project still lists a window that went away";
}

}  // namespace
}  // namespace KernelTest
