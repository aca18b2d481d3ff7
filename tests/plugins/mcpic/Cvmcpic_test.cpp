// The package cvmcpic.bpl as the main program sees it: RegisterParent against a recording main
// program, the real package loaded with dlopen, every window class created through the kernel's
// registry, and the default wiring of a project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/kernel/Cvkernel.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"
#include "util/clock.h"

using namespace Cvmcpic_base;

namespace {

const std::vector<std::string> kClassOrder = {
    "TMCPicConfigWindow",  "TMCPicFilterWindow",  "TMCPicMainWindow",    "TMCPicPhysicalWindow",
    "TMCPicReceiveWindow", "TMCPicStatusWindow",  "TMCPicTransmitWindow", "TMCPicCanController",
    "TMCPicOptionsForm",   "TMCPicEvalMCU1",      "TMCPicEvalMCU2",      "TMCPicEvalMCU3"};

// A main program that records the calls a plug-in makes; `forward` passes window classes on to
// the kernel as the module manager does. `offerMainProgram` false: the object answers only
// IID_IUnknown.
class TRecordingMainProgram : public ICVMainProgram {
public:
  explicit TRecordingMainProgram(bool offerMainProgram = true, bool forward = false)
      : FOffer(offerMainProgram), FForward(forward) {}
  virtual ~TRecordingMainProgram() = default;

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || (FOffer && iid == IID_ICVMainProgram)) {
      *object = static_cast<ICVMainProgram*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  bool RegisterPlugin(const GUID& pluginGuid, ICVPlugin* plugin) override {
    Calls.push_back("RegisterPlugin " + GUIDToString(pluginGuid));
    Plugin = plugin;
    return true;
  }
  int32_t GetMainProgramVersion() override { return 1; }
  bool RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                           const TPluginWindowClass* windowClass) override {
    Calls.push_back("RegisterWindowClass " + packageName + " " + GUIDToString(pluginGuid) + " " +
                    (windowClass != nullptr ? windowClass->ClassName() : "<null>"));
    return !FForward || TPluginWindow::PluginRegisterClass(packageName, pluginGuid, windowClass);
  }
  int32_t Reserved6() override { return 0; }
  int32_t Reserved7() override { return 0; }
  bool ExecuteVerb(int32_t) override { return true; }

  std::vector<std::string> Calls;
  ICVPlugin* Plugin = nullptr;

private:
  bool FOffer;
  bool FForward;
};

class TPackageTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() { Cvmcpic::Initialize(); }
  static void TearDownTestSuite() { Cvmcpic::Finalize(); }
};

TEST_F(TPackageTest, RegisterParentRegistersThePluginThenTwelveClassesInOrder) {
  // The module keeps the main program until it is freed, so the main program outlives the test.
  static TRecordingMainProgram mainProgram;
  mainProgram.Calls.clear();
  ICVPlugin* plugin = nullptr;
  EXPECT_EQ(Cvmcpic::RegisterParent("/opt/x/cvmcpic.bpl", &mainProgram, &plugin), S_OK);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin, static_cast<ICVPlugin*>(mcpicModule));
  EXPECT_EQ(mainProgram.Plugin, plugin);
  EXPECT_EQ(mcpicModule->MainProgram(), &mainProgram);

  const std::string guid = "{96E2AC87-F99E-4D92-958F-64343734E004}";
  std::vector<std::string> expected = {"RegisterPlugin " + guid};
  for (const auto& name : kClassOrder) expected.push_back("RegisterWindowClass /opt/x/cvmcpic.bpl " + guid + " " + name);
  EXPECT_EQ(mainProgram.Calls, expected);
  plugin->Release();
}

TEST_F(TPackageTest, RegisterParentFailsWithoutMainProgramInterface) {
  static TRecordingMainProgram notAMainProgram(false);
  notAMainProgram.Calls.clear();
  ICVPlugin* plugin = nullptr;
  EXPECT_EQ(Cvmcpic::RegisterParent("cvmcpic.bpl", &notAMainProgram, &plugin), E_FAIL);
  EXPECT_TRUE(notAMainProgram.Calls.empty());
  // The out-parameter is filled before the main program is asked; its reference is the caller's.
  if (plugin != nullptr) plugin->Release();
  EXPECT_EQ(Cvmcpic::RegisterParent("cvmcpic.bpl", nullptr, nullptr), E_FAIL);
}

// ---- The real package -----------------------------------------------------------------------

void* PackageHandle() {
  // Never closed: the kernel's registry calls the package's factories until the process ends.
  static void* handle = dlopen(CV_MCPIC_PACKAGE, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

struct TLoaded {
  HRESULT Result = E_FAIL;
  TRecordingMainProgram MainProgram{true, true};
};

TLoaded& LoadPackage() {
  // Never freed: the package's module keeps the main program until the package is finalised,
  // which happens only when the process ends.
  static TLoaded& loaded = *new TLoaded;
  static bool done = false;
  if (done) return loaded;
  done = true;
  void* handle = PackageHandle();
  if (handle == nullptr) {
    ADD_FAILURE() << "cannot load " << CV_MCPIC_PACKAGE << ": " << dlerror();
    return loaded;
  }
  using TRegisterParent = HRESULT (*)(const char*, IUnknown*, ICVPlugin**);
  auto registerParent = reinterpret_cast<TRegisterParent>(dlsym(handle, "RegisterParent"));
  if (registerParent == nullptr) {
    ADD_FAILURE() << "no RegisterParent";
    return loaded;
  }
  ICVPlugin* plugin = nullptr;
  loaded.Result = registerParent(CV_MCPIC_PACKAGE, &loaded.MainProgram, &plugin);
  if (plugin != nullptr) plugin->Release();
  return loaded;
}

class TLoadedPackageTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
    LoadPackage();
  }
  void SetUp() override {
    ProcessEvents();
    FLive = TKFMessage::LiveCount();
    FMain = new QMainWindow;
    FManager = new TProjectManager(FMain);
    FManager->SetMainWindow(FMain);
    MenuManager->SetOwner(FMain);
  }
  void TearDown() override {
    FManager->CloseProject();
    ProcessEvents();
    delete FManager;
    delete FMain;
    ProcessEvents();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "messages leaked or freed twice";
  }
  static void ProcessEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QMainWindow* FMain = nullptr;
  TProjectManager* FManager = nullptr;
  int64_t FLive = 0;
};

TEST_F(TLoadedPackageTest, ExportsArePresent) {
  ASSERT_NE(PackageHandle(), nullptr) << dlerror();
  for (const char* name : {"RegisterParent", "GetPlugin", "Initialize", "Finalize", "mcpicModule",
                           "linGatewayActive", "linGatewayBase", "CvPackageInfo"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(dlsym(PackageHandle(), name), nullptr);
  }
  EXPECT_EQ(LoadPackage().Result, S_OK);
  auto** module = static_cast<TmcpicModule**>(dlsym(PackageHandle(), "mcpicModule"));
  ASSERT_NE(module, nullptr);
  EXPECT_NE(*module, nullptr);
  EXPECT_FALSE(*static_cast<bool*>(dlsym(PackageHandle(), "linGatewayActive")));
  EXPECT_EQ(*static_cast<int32_t*>(dlsym(PackageHandle(), "linGatewayBase")), 0);

  using TGetPlugin = void (*)(ICVPlugin**);
  auto getPlugin = reinterpret_cast<TGetPlugin>(dlsym(PackageHandle(), "GetPlugin"));
  ASSERT_NE(getPlugin, nullptr);
  ICVPlugin* plugin = nullptr;
  getPlugin(&plugin);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetPluginGUID(), kMCPicPluginGuid);
  plugin->Release();
}

// What each window offers: caption, port kinds by index, options.
struct TWindowCase {
  const char* className;
  const char* caption;
  std::vector<std::string> inKinds, outKinds;
  std::vector<TPluginWindowOption> options;
};

const std::vector<TWindowCase>& WindowCases() {
  const std::string cmd = kMCPicCommandKind, reply = kMCPicReplyKind, tx = kCanTransmitKind, frames = kCanFramesKind;
  static const std::vector<TWindowCase> cases = {
      {"TMCPicConfigWindow", "MCP2510 Configuration", {reply}, {cmd}, {}},
      {"TMCPicFilterWindow", "MCP2510 Filters", {reply}, {cmd}, {}},
      {"TMCPicMainWindow", "PIC18+CAN", {cmd}, {reply, tx}, {pwoSingleInstance}},
      {"TMCPicPhysicalWindow", "MCP2510 Physical Layer", {reply}, {cmd}, {}},
      {"TMCPicReceiveWindow", "MCP2510 Receive", {reply}, {cmd}, {}},
      {"TMCPicStatusWindow", "MCP2510 Status", {reply}, {cmd}, {}},
      {"TMCPicTransmitWindow", "MCP2510 Transmit", {reply}, {cmd}, {}},
      {"TMCPicCanController", "MCP2510 CAN Controller", {reply, tx}, {cmd, frames}, {pwoSingleInstance}},
      {"TMCPicOptionsForm", "PIC18+CAN Eval Board Options", {reply}, {cmd}, {pwoNotStored, pwoDialog}},
      {"TMCPicEvalMCU1", "PIC18C658", {frames}, {tx}, {pwoClassHelp}},
      {"TMCPicEvalMCU2", "PIC18C858", {frames}, {tx}, {pwoClassHelp}},
      {"TMCPicEvalMCU3", "PIC14C432", {frames}, {tx}, {pwoClassHelp}},
  };
  return cases;
}

TEST_F(TLoadedPackageTest, EveryRegisteredClassCreatesItsWindow) {
  std::vector<std::string> registered;
  for (const TPluginWindowClass* c : RegisteredPluginClasses())
    if (c->PluginGUID() == kMCPicPluginGuid) registered.push_back(c->ClassName());
  EXPECT_EQ(registered, kClassOrder);

  // The kernel installs its own reporter (a message box) with the first window; ours goes on top.
  InstallMessageDispatch();
  std::vector<int32_t> reported;
  auto previous = SetNoSuchPortReporter([&](int32_t index, const std::string&) { reported.push_back(index); });
  for (const auto& c : WindowCases()) {
    SCOPED_TRACE(c.className);
    const TPluginWindowClass* windowClass = FindPluginClass(c.className);
    ASSERT_NE(windowClass, nullptr);
    EXPECT_EQ(windowClass->Caption(), c.caption);
    EXPECT_EQ(windowClass->PackageName(), CV_MCPIC_PACKAGE);
    TPluginWindow* window = windowClass->CreateWindow(FMain);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(qobject_cast<TMCPicBaseWindow*>(window), nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(window->ClassName(), c.className);
    ASSERT_EQ(window->GetInportCount(), static_cast<int>(c.inKinds.size()));
    ASSERT_EQ(window->GetOutportCount(), static_cast<int>(c.outKinds.size()));
    for (size_t i = 0; i < c.inKinds.size(); ++i) {
      ASSERT_NE(window->GetInports(static_cast<int>(i)), nullptr);
      EXPECT_EQ(window->GetInports(static_cast<int>(i))->Kind(), c.inKinds[i]) << "in-port " << i;
      EXPECT_TRUE(window->GetInports(static_cast<int>(i))->HasHandler()) << "in-port " << i;
    }
    for (size_t i = 0; i < c.outKinds.size(); ++i) {
      ASSERT_NE(window->GetOutports(static_cast<int>(i)), nullptr);
      EXPECT_EQ(window->GetOutports(static_cast<int>(i))->Kind(), c.outKinds[i]) << "out-port " << i;
    }
    reported.clear();
    EXPECT_EQ(window->GetInports(static_cast<int>(c.inKinds.size())), nullptr);
    EXPECT_EQ(window->GetOutports(static_cast<int>(c.outKinds.size())), nullptr);
    EXPECT_FALSE(reported.empty()) << "a missing in-port is reported";
    uint32_t expectedOptions = 0;
    for (auto o : c.options) expectedOptions |= 1u << o;
    EXPECT_EQ(window->GetOptions().Mask(), expectedOptions);
    delete window;
  }
  SetNoSuchPortReporter(previous);
}

// A project built by adding windows one by one is wired by kind as the board link expects,
// whichever order the windows come in.
TEST_F(TLoadedPackageTest, DefaultWiringConnectsBoardLinkControllerAndNodes) {
  std::vector<std::string> mainFirst = kClassOrder;
  std::stable_partition(mainFirst.begin(), mainFirst.end(), [](const std::string& n) { return n == "TMCPicMainWindow"; });
  std::vector<std::string> mainLast = kClassOrder;
  std::stable_partition(mainLast.begin(), mainLast.end(), [](const std::string& n) { return n != "TMCPicMainWindow"; });
  const struct {
    const char* name;
    std::vector<std::string> order;
  } orders[] = {{"main window first", mainFirst}, {"main window last", mainLast}};

  // The board link's wait after its reset runs on this clock.
  Utils::TManualClock clock;
  const Utils::TClockInstaller useClock(clock);
  for (const auto& o : orders) {
    SCOPED_TRACE(o.name);
    std::map<std::string, TPluginWindow*> w;
    for (const auto& name : o.order) {
      w[name] = FManager->AddWindow(name);
      ASSERT_NE(w[name], nullptr) << name;
    }
    // A second board link is refused: the first one is answered.
    EXPECT_EQ(FManager->AddWindow("TMCPicMainWindow"), w["TMCPicMainWindow"]);

    TPluginWindow* link = w["TMCPicMainWindow"];
    TPluginWindow* can = w["TMCPicCanController"];
    auto connected = [&](TPluginWindow* from, int out, TPluginWindow* to, int in) {
      return from->GetOutports(out)->IsConnected(to->GetInports(in));
    };
    for (const auto& [name, window] : w) {
      SCOPED_TRACE(name);
      const bool isNode = name.rfind("TMCPicEvalMCU", 0) == 0;
      if (window == link) continue;
      // Commands go to the board link, replies come back, from nowhere else.
      EXPECT_EQ(connected(window, 0, link, 0), !isNode);
      EXPECT_EQ(connected(link, 0, window, 0), !isNode);
      // The nodes hand frames to the controller and see every frame it sees.
      EXPECT_EQ(connected(window, 0, can, 1), isNode);
      if (window != can) {
        EXPECT_EQ(connected(can, 1, window, 0), isNode);
      }
      // No window's out-port 0 feeds another window's in-port 0 except through the board link.
      for (const auto& [otherName, other] : w)
        if (other != link && other != window) {
          EXPECT_FALSE(connected(window, 0, other, 0)) << "to " << otherName;
        }
    }
    EXPECT_TRUE(connected(link, 1, can, 1)) << "\"Setup Modules\" frames go to the controller";
    EXPECT_EQ(link->GetOutports(0)->Connections().size(), 8u);
    EXPECT_EQ(link->GetOutports(1)->Connections().size(), 1u);
    EXPECT_EQ(can->GetOutports(1)->Connections().size(), 3u);
    EXPECT_EQ(can->GetInports(1)->Ports().size(), 4u);  // the board link and the three nodes

    // A board link that has just started is resetting the board and keeps commands until the
    // board is ready; let that time pass.
    const auto* boardLink = dynamic_cast<mcpic_mainwin::TMCPicMainWindow*>(link);
    ASSERT_NE(boardLink, nullptr);
    clock.Advance(Utils::milliseconds(mcpic_mainwin::TMCPicMainWindow::kResetWaitMs));
    ASSERT_FALSE(boardLink->Busy());

    // A command from the configuration window reaches the board link's handler, which releases
    // it; a reply of the board link reaches every board window, each releasing it once.
    TMCPicDataMsg* command = TMCPicDataMsg::Create(mcpReadAllRegisters);
    w["TMCPicConfigWindow"]->GetOutports(0)->PostMessage(command);
    EXPECT_EQ(link->GetInports(0)->PendingCount(), 1u);
    EXPECT_EQ(command->RefCount(), 2);
    DispatchPendingQueues();
    EXPECT_EQ(link->GetInports(0)->PendingCount(), 0u);
    EXPECT_EQ(command->RefCount(), 1);
    command->Release();

    TMCPicDataMsg* reply = TMCPicDataMsg::Create(mcpReadAllRegisters);
    link->GetOutports(0)->PostMessage(reply);
    EXPECT_EQ(reply->RefCount(), 9);
    for (const auto& [name, window] : w)
      if (window != link && name.rfind("TMCPicEvalMCU", 0) != 0) {
        EXPECT_EQ(window->GetInports(0)->PendingCount(), 1u) << name;
      }
    DispatchPendingQueues();
    EXPECT_EQ(reply->RefCount(), 1);
    reply->Release();

    // A frame from a node reaches the controller's transmit handler.
    TKFCanMessage* frame = TKFCanMessage::Create();
    w["TMCPicEvalMCU1"]->GetOutports(0)->PostMessage(frame);
    EXPECT_EQ(can->GetInports(1)->PendingCount(), 1u);
    DispatchPendingQueues();
    EXPECT_EQ(frame->RefCount(), 1);
    frame->Release();

    FManager->CloseProject();
    ProcessEvents();
  }
}

}  // namespace
