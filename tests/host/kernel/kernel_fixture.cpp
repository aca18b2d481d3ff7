/*
 * Loads the test plug-in package once per process with dlopen and registers it through a main
 * program object that records each plug-in and window class it registers and passes class
 * registration on to TPluginWindow. PluginEvents and ClearPluginEvents reach the plug-in's call
 * log through its exported functions. TKernelTest builds a fresh main window and project manager
 * for each test after flushing pending events. On teardown it closes the project, deletes both,
 * flushes deferred deletions and checks that the live message count is back to the value taken at
 * set-up.
 */
#include "tests/host/kernel/kernel_fixture.h"

#include <QApplication>
#include <QLabel>

#include <dlfcn.h>
#include "tests/support/qt_application.h"

namespace KernelTest {

namespace {

// The main program side as the module manager offers it: window classes go to the kernel.
class TTestMainProgram : public ICVMainProgram {
public:
  explicit TTestMainProgram(TLoadedPlugin& loaded) : FLoaded(loaded) {}
  virtual ~TTestMainProgram() = default;

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ICVMainProgram) {
      *object = static_cast<ICVMainProgram*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Reference counting does nothing: the object is a function-local static in LoadTestPlugin and
  // lives until the process ends, so Release never frees it.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // The plug-in interface pointer is not kept; only its GUID is recorded, in call order.
  bool RegisterPlugin(const GUID& pluginGuid, ICVPlugin*) override {
    FLoaded.Plugins.push_back(pluginGuid);
    return true;
  }
  int32_t GetMainProgramVersion() override { return 1; }
  bool RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                           const TPluginWindowClass* windowClass) override {
    // The name is recorded before registering, so WindowClasses lists it even if
    // PluginRegisterClass refuses the class; that call's result goes back to the plug-in.
    FLoaded.WindowClasses.push_back(windowClass->ClassName());
    return TPluginWindow::PluginRegisterClass(packageName, pluginGuid, windowClass);
  }
  int32_t Reserved6() override { return 0; }
  int32_t Reserved7() override { return 0; }
  bool ExecuteVerb(int32_t) override { return true; }

private:
  TLoadedPlugin& FLoaded;
};

// The function-local static runs dlopen once, on first use; RTLD_LOCAL keeps the package's symbols
// out of the global namespace, so they are reached only through dlsym.
void* PluginHandle() {
  // Never closed: the registry calls the package's factories until the process ends.
  static void* handle = dlopen(CV_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// Looks a symbol up in the package and casts it to the function type F; yields null when the
// package did not open or lacks the symbol, and every caller tests for that.
template <class F>
F Export(const char* name) {
  void* handle = PluginHandle();
  return handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

}  // namespace

// Registration runs once per process: done is set before any step that can fail, so later calls
// return the same record even after a failed load.
const TLoadedPlugin& LoadTestPlugin() {
  static TLoadedPlugin loaded;
  static TTestMainProgram mainProgram(loaded);
  static bool done = false;
  if (done) return loaded;
  done = true;
  loaded.Package = CV_TEST_PLUGIN;
  using TRegisterParent = HRESULT (*)(const char*, IUnknown*, ICVPlugin**);
  auto registerParent = Export<TRegisterParent>("RegisterParent");
  if (registerParent == nullptr) {
    ADD_FAILURE() << "cannot load " << CV_TEST_PLUGIN << ": " << dlerror();
    return loaded;
  }
  ICVPlugin* plugin = nullptr;
  // RegisterParent fills loaded.Plugins and loaded.WindowClasses through mainProgram during this
  // call.
  loaded.Result = registerParent(loaded.Package.c_str(), &mainProgram, &plugin);
  // The returned reference is released at once; the tests need only what was registered.
  if (plugin != nullptr) plugin->Release();
  return loaded;
}

std::string PluginEvents() {
  auto events = Export<const char* (*)()>("CvTestPlugEvents");
  return events != nullptr ? events() : "";
}

void ClearPluginEvents() {
  if (auto clear = Export<void (*)()>("CvTestPlugClearEvents")) clear();
}

void TKernelTest::SetUpTestSuite() {
  CvTest::EnsureApplication();
  LoadTestPlugin();
}

// Deferred deletions left by the previous test are flushed before the live message count is taken,
// so they are not counted against this test.
void TKernelTest::SetUp() {
  ProcessEvents();
  FLiveMessages = TKFMessage::LiveCount();
  ClearPluginEvents();
  FMain = new QMainWindow;
  FManager = new TProjectManager(FMain);
  FManager->SetMainWindow(FMain);
  MenuManager->SetOwner(FMain);
  MenuManager->SetRunning(false);
}

void TKernelTest::TearDown() {
  // The project is closed and events are run before the manager is deleted, so windows that free
  // themselves through deferred deletion are gone first; the flush after the deletes catches
  // deletions their destructors posted.
  FManager->CloseProject();
  ProcessEvents();
  delete FManager;
  delete FMain;
  ProcessEvents();
  EXPECT_EQ(TKFMessage::LiveCount(), FLiveMessages) << "messages leaked or freed twice";
}

void TKernelTest::ProcessEvents() {
  // Deferred deletions are sent before and after processEvents so that deletions posted while it
  // runs handlers are also carried out.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TKernelTest::LabelText(QWidget* window, const char* name) {
  auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
  // A missing label gives a marker text, so a comparison fails instead of dereferencing null.
  return label != nullptr ? label->text() : QStringLiteral("<no label>");
}

int TKernelTest::Received(QWidget* window, int inport) {
  // A missing label or non-numeric text converts to 0 through toInt.
  return LabelText(window, ("Received" + std::to_string(inport)).c_str()).toInt();
}

TPluginWindow* TKernelTest::Add(const char* className) {
  TPluginWindow* window = FManager->AddWindow(className);
  // EXPECT_NE rather than ASSERT lets the test go on, and the caller then receives null.
  EXPECT_NE(window, nullptr) << className;
  return window;
}

}  // namespace KernelTest
