// cvtestplug.bpl: a plug-in package built only for the kernel's tests.
//
// Two window classes with in- and out-ports of two kinds ("can" frames and "command" messages):
//
//   TTestSourceWindow ("Test Source", one instance per project)
//       out 0 "can", out 1 "command"; in 0 "command"
//   TTestSinkWindow ("Test Sink")
//       in 0 "can", in 1 "command"; out 0 "command"
//
// What a window sees is on its face: the label "Received<i>" counts the messages of in-port i,
// "LastId" shows the identifier of the last CAN frame, and the edit "NoteEdit" is the window's
// own project state (value "Note"). The package keeps a log of the kernel's calls to its windows,
// "<caption>:<call>", read with the export CvTestPlugEvents.
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"

#define CVTESTPLUG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr GUID kTestPluginGuid = *ParseGUID("{6B1F0C52-3E7A-4C1D-9A56-2F0E8B7D4C31}");

std::string& EventLog() {
  static std::string log;
  return log;
}

class TTestWindow : public TPluginWindow {
public:
  TTestWindow(QWidget* owner, const char* caption, int inports) : TPluginWindow(owner) {
    setWindowTitle(QString::fromLatin1(caption));
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < inports; ++i) {
      FReceived[i] = new QLabel(QStringLiteral("0"), this);
      FReceived[i]->setObjectName(QStringLiteral("Received%1").arg(i));
      layout->addWidget(FReceived[i]);
    }
    FLastId = new QLabel(this);
    FLastId->setObjectName(QStringLiteral("LastId"));
    FNote = new QLineEdit(this);
    FNote->setObjectName(QStringLiteral("NoteEdit"));
    layout->addWidget(FLastId);
    layout->addWidget(FNote);
  }

  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override {
    tree.WriteString(path + "/Note", FNote->text().toStdString());
    TPluginWindow::SaveState(tree, path);
  }
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override {
    TPluginWindow::RestoreState(tree, path);
    FNote->setText(QString::fromStdString(tree.ReadStringDef(path + "/Note", {})));
    Log("Restore");
  }
  void Setup() override { Log("Setup"); }
  void Start() override { Log("Start"); }
  void ExecuteVerb(int verb) override { Log("Verb" + std::to_string(verb)); }

protected:
  void Receive(int inport, const TKFMessage* msg) {
    FReceived[inport]->setNum(FReceived[inport]->text().toInt() + 1);
    if (const auto* frame = msg->As<TKFCanMessage>()) FLastId->setNum(frame->Id);
    msg->Release();
  }

private:
  void Log(const std::string& call) {
    EventLog() += windowTitle().toStdString() + ":" + call + " ";
  }

  QLabel* FReceived[2] = {nullptr, nullptr};
  QLabel* FLastId = nullptr;
  QLineEdit* FNote = nullptr;
};

class TTestSourceWindow : public TTestWindow {
public:
  explicit TTestSourceWindow(QWidget* owner) : TTestWindow(owner, "Test Source", 1) {
    FIn.SetHandler(this, &TTestSourceWindow::MsgHandler);
    TPluginWindowOptions options = GetOptions();
    options += pwoSingleInstance;
    SetOptions(options);
  }
  int GetInportCount() override { return 1; }
  TMessageQueue* GetInports(int index) override {
    if (index == 0) return &FIn;
    return TPluginWindow::GetInports(index);
  }
  int GetOutportCount() override { return 2; }
  TMessagePort* GetOutports(int index) override {
    if (index == 0) return &FCanOut;
    if (index == 1) return &FCommandOut;
    return TPluginWindow::GetOutports(index);
  }
  void MsgHandler(const TKFMessage* msg) override { Receive(0, msg); }

private:
  TMessagePort FCanOut{"can"};
  TMessagePort FCommandOut{"command"};
  TMessageQueue FIn{this, 0, "command"};
};

class TTestSinkWindow : public TTestWindow {
public:
  explicit TTestSinkWindow(QWidget* owner) : TTestWindow(owner, "Test Sink", 2) {
    FCanIn.SetHandler(this, &TTestSinkWindow::MsgHandler);
    FCommandIn.SetHandler([this](const TKFMessage* msg) { Receive(1, msg); });
  }
  int GetInportCount() override { return 2; }
  TMessageQueue* GetInports(int index) override {
    if (index == 0) return &FCanIn;
    if (index == 1) return &FCommandIn;
    return TPluginWindow::GetInports(index);
  }
  int GetOutportCount() override { return 1; }
  TMessagePort* GetOutports(int index) override {
    if (index == 0) return &FCommandOut;
    return TPluginWindow::GetOutports(index);
  }
  void MsgHandler(const TKFMessage* msg) override { Receive(0, msg); }

private:
  TMessageQueue FCanIn{this, 0, "can"};
  TMessageQueue FCommandIn{this, 0, "command"};
  TMessagePort FCommandOut{"command"};
};

const TPluginWindowClass kSourceClass = TPluginWindowClass::Of<TTestSourceWindow>("TTestSourceWindow", "Test Source");
const TPluginWindowClass kSinkClass = TPluginWindowClass::Of<TTestSinkWindow>("TTestSinkWindow", "Test Sink");

class TTestPluginModule : public TCVPluginModule {
public:
  TTestPluginModule() : TCVPluginModule(kTestPluginGuid) {}
};

// Lives as long as the process: the package is never unloaded.
TTestPluginModule* Module() {
  static TTestPluginModule* module = new TTestPluginModule;
  return module;
}

}  // namespace

// Registers the plug-in and its two classes with the main program (`mainProgram`); `plugin`
// receives the plug-in's interface with one reference.
CVTESTPLUG_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  static const TPluginWindowClass* const classes[] = {&kSourceClass, &kSinkClass};
  return Module()->RegisterParent(packageName != nullptr ? packageName : "", mainProgram, plugin, classes);
}

CVTESTPLUG_EXPORT void GetPlugin(ICVPlugin** plugin) {
  if (plugin == nullptr) return;
  *plugin = Module();
  Module()->AddRef();
}

// The log of calls, and its reset.
CVTESTPLUG_EXPORT const char* CvTestPlugEvents() { return EventLog().c_str(); }
CVTESTPLUG_EXPORT void CvTestPlugClearEvents() { EventLog().clear(); }
