// The package's initialisation and finalisation as a loader sees them: the real cvmcpic.bpl,
// loaded with dlopen into a process that does not link the package otherwise.
#include <gtest/gtest.h>

#include <QApplication>

#include <dlfcn.h>

#include "host/formatters/Msgfmt.h"
#include "host/kernel/Cvkernel.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"

namespace {

constexpr GUID kMCPicGuid = *ParseGUID("{96E2AC87-F99E-4D92-958F-64343734E004}");

// Forwards window classes to the kernel as the module manager does.
class TForwardingMainProgram : public ICVMainProgram {
public:
  virtual ~TForwardingMainProgram() = default;
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ICVMainProgram) {
      *object = static_cast<ICVMainProgram*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  bool RegisterPlugin(const GUID&, ICVPlugin*) override { return true; }
  int32_t GetMainProgramVersion() override { return 1; }
  bool RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                           const TPluginWindowClass* windowClass) override {
    return TPluginWindow::PluginRegisterClass(packageName, pluginGuid, windowClass);
  }
  int32_t Reserved6() override { return 0; }
  int32_t Reserved7() override { return 0; }
  bool ExecuteVerb(int32_t) override { return true; }
};

int PackageClasses() {
  int count = 0;
  for (const TPluginWindowClass* c : RegisteredPluginClasses())
    if (c->PluginGUID() == kMCPicGuid) ++count;
  return count;
}

class TPackageLifecycleTest : public CvTest::TTempEnvironment {};

TEST_F(TPackageLifecycleTest, FinalizeIsCountedUnregistersClassesAndFreesTheModule) {
  CvTest::EnsureApplication();
  const int64_t live = TKFMessage::LiveCount();

  void* handle = dlopen(CV_MCPIC_PACKAGE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using TRegisterParent = HRESULT (*)(const char*, IUnknown*, ICVPlugin**);
  using TGetPlugin = void (*)(ICVPlugin**);
  using TProc = void (*)();
  auto registerParent = reinterpret_cast<TRegisterParent>(dlsym(handle, "RegisterParent"));
  auto getPlugin = reinterpret_cast<TGetPlugin>(dlsym(handle, "GetPlugin"));
  auto initialize = reinterpret_cast<TProc>(dlsym(handle, "Initialize"));
  auto finalize = reinterpret_cast<TProc>(dlsym(handle, "Finalize"));
  auto** module = static_cast<ICVPlugin**>(dlsym(handle, "mcpicModule"));
  ASSERT_TRUE(registerParent && getPlugin && initialize && finalize && module);

  // Loading initialised the package; the loader's own Initialize is counted on top.
  ASSERT_NE(*module, nullptr);
  initialize();
  static TForwardingMainProgram mainProgram;
  ICVPlugin* plugin = nullptr;
  ASSERT_EQ(registerParent("cvmcpic.bpl", &mainProgram, &plugin), S_OK);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(PackageClasses(), 12);

  // A window created now is the package's; it must be gone before the package unloads.
  QWidget* window = CreateFormByName("TMCPicStatusWindow", nullptr);
  ASSERT_NE(window, nullptr);
  delete window;

  finalize();  // the loader's
  EXPECT_NE(*module, nullptr) << "still initialised by the load itself";
  EXPECT_EQ(PackageClasses(), 12);

  finalize();  // the last one
  EXPECT_EQ(*module, nullptr);
  EXPECT_EQ(PackageClasses(), 0) << "no factory may point into an unloaded package";
  EXPECT_EQ(CreateFormByName("TMCPicStatusWindow", nullptr), nullptr);

  // The main program's reference keeps the plug-in object alive and usable.
  EXPECT_EQ(plugin->GetInterfaceVersion(), 0x10000u);
  plugin->Release();

  // Extra calls do nothing; the entry points answer "no plug-in" instead of crashing.
  finalize();
  ICVPlugin* none = reinterpret_cast<ICVPlugin*>(&mainProgram);
  getPlugin(&none);
  EXPECT_EQ(none, nullptr);
  none = reinterpret_cast<ICVPlugin*>(&mainProgram);
  EXPECT_EQ(registerParent("cvmcpic.bpl", &mainProgram, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(PackageClasses(), 0);

  // Initialising again gives a fresh module, which the unload frees.
  initialize();
  EXPECT_NE(*module, nullptr);
  EXPECT_EQ(dlclose(handle), 0);
  EXPECT_EQ(TKFMessage::LiveCount(), live);
}

bool FormatterRegistered() {
  for (const TFormatterInfo& info : RegisteredFormatters())
    if (info == TFormatterInfo{"picDemoLinFormatter", "Simple LIN bus interpreter"}) return true;
  return false;
}

TEST_F(TPackageLifecycleTest, TheLinFormatterIsOfferedWhileThePackageIsInitialised) {
  ASSERT_FALSE(FormatterRegistered());
  void* handle = dlopen(CV_MCPIC_PACKAGE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using TProc = void (*)();
  auto initialize = reinterpret_cast<TProc>(dlsym(handle, "Initialize"));
  auto finalize = reinterpret_cast<TProc>(dlsym(handle, "Finalize"));
  auto* active = static_cast<bool*>(dlsym(handle, "linGatewayActive"));
  auto* base = static_cast<int32_t*>(dlsym(handle, "linGatewayBase"));
  ASSERT_TRUE(initialize && finalize && active && base);
  EXPECT_TRUE(FormatterRegistered()) << "registered when the load initialised the package";

  // The registered formatter reads the package's gateway globals.
  {
    auto formatter = CreateFormatter("picDemoLinFormatter");
    ASSERT_NE(formatter, nullptr);
    TKFCanMessage* frame = TKFCanMessage::Create();
    frame->Id = 0x121;
    frame->Dlc = 4;
    frame->Flags = kfRemote;
    std::string text;
    formatter->FormatMsg(*frame, text);
    EXPECT_EQ(text, "");
    *active = true;
    *base = 0x100;
    formatter->FormatMsg(*frame, text);
    EXPECT_EQ(text, "LinId=33 (DA 1, DLC 4)  Master Poll");
    frame->Release();
  }

  initialize();
  finalize();
  EXPECT_TRUE(FormatterRegistered()) << "still initialised by the load itself";
  EXPECT_EQ(RegisteredFormatters().size(), 1u) << "registered once however often initialised";
  finalize();
  EXPECT_FALSE(FormatterRegistered()) << "no factory may point into an unloaded package";
  EXPECT_EQ(CreateFormatter("picDemoLinFormatter"), nullptr);

  initialize();
  EXPECT_TRUE(FormatterRegistered());
  EXPECT_EQ(dlclose(handle), 0);
  EXPECT_FALSE(FormatterRegistered()) << "the unload takes it back";
}

}  // namespace
