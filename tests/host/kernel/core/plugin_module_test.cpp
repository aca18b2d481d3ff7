// TCVPluginModule: inherited defaults, QueryInterface, RegisterParent and lifetime.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/kernel/core/guid.h"
#include "host/kernel/core/interfaces.h"
#include "host/kernel/core/plugin_module.h"

namespace {

// The GUID every test module reports; the RegisterParent test expects GUIDToString of it to
// produce the braced string written out there.
constexpr GUID kPluginGuid{0x96E2AC87, 0xF99E, 0x4D92, {0x95, 0x8F, 0x64, 0x34, 0x37, 0x34, 0xE0, 0x04}};

// A minimal concrete module that only reports when it is destroyed. The protected destructor means
// it can only be created with new and ended through Release.
class TTestModule : public TCVPluginModule {
public:
  explicit TTestModule(bool& freed) : TCVPluginModule(kPluginGuid), FFreed(freed) {}

protected:
  // Runs when Release drops the count to zero, so a test can tell the exact call that freed the
  // module.
  ~TTestModule() override { FFreed = true; }

private:
  // Refers to a local bool of the test, which must outlive the module; each test declares it
  // before creating the module.
  bool& FFreed;
};

// The main program side as the module manager implements it, recording every call.
class TFakeMainProgram : public ICVMainProgram {
public:
  // With offersInterface false, QueryInterface refuses every iid, standing in for a main program
  // that lacks ICVMainProgram.
  explicit TFakeMainProgram(bool offersInterface) : FOffers(offersInterface) {}
  virtual ~TFakeMainProgram() = default;

  // A null out pointer yields E_POINTER before anything else. A hit adds a reference, and that
  // reference is what Refs later shows the module keeping.
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (FOffers && (iid == IID_ICVMainProgram || iid == IID_IUnknown)) {
      *object = static_cast<ICVMainProgram*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Only counts and never frees the fake, which lives on the stack or in a unique_ptr, so tests
  // can still read Refs after the module has ended.
  uint32_t AddRef() override { return static_cast<uint32_t>(++Refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--Refs); }
  // Logs the GUID as text and keeps the pointer, so a test can compare both with the module.
  bool RegisterPlugin(const GUID& guid, ICVPlugin* plugin) override {
    Calls.push_back("RegisterPlugin " + GUIDToString(guid));
    Plugin = plugin;
    return true;
  }
  int32_t GetMainProgramVersion() override { return 1; }
  // Logs package and GUID and keeps each class pointer, so call order and class order can be
  // checked separately.
  bool RegisterWindowClass(const std::string& package, const GUID& guid, const TPluginWindowClass* cls) override {
    Calls.push_back("RegisterWindowClass " + package + " " + GUIDToString(guid));
    Classes.push_back(cls);
    return true;
  }
  int32_t Reserved6() override { return 0; }
  int32_t Reserved7() override { return 0; }
  bool ExecuteVerb(int32_t) override { return true; }

  // Public so the tests can inspect what the module did to the main program.
  int Refs = 0;
  std::vector<std::string> Calls;
  std::vector<const TPluginWindowClass*> Classes;
  ICVPlugin* Plugin = nullptr;

private:
  bool FOffers;
};

TEST(TCVPluginModule, InheritedDefaultsThroughTheInterface) {
  bool freed = false;
  ICVPlugin* plugin = new TTestModule(freed);
  EXPECT_EQ(plugin->GetInterfaceVersion(), 0x10000u) << "the main program refuses any other version";
  EXPECT_EQ(plugin->GetPluginGUID(), kPluginGuid);
  // Filled with 0xAA so that any byte GetPluginData writes would show up in the comparison below.
  std::array<uint8_t, 4> buffer{0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(plugin->GetPluginData(buffer.data(), 4), 0);
  EXPECT_EQ(buffer, (std::array<uint8_t, 4>{0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(plugin->GetStatus(), 0);
  EXPECT_TRUE(plugin->SaveAppState());
  EXPECT_TRUE(plugin->RestoreDefaults());
  // A new module starts with exactly one reference, so this single Release returns 0 and destroys
  // it.
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_TRUE(freed);
}

TEST(TCVPluginModule, QueryInterface) {
  bool freed = false;
  auto* module = new TTestModule(freed);
  const struct {
    const char* name;
    const GUID& iid;
    HRESULT result;
    bool found;
  } cases[] = {
      {"IUnknown", IID_IUnknown, S_OK, true},
      {"ICVPlugin", IID_ICVPlugin, S_OK, true},
      {"ICVMainProgram is not the plug-in's", IID_ICVMainProgram, E_NOINTERFACE, false},
      {"null GUID", GUID{}, E_NOINTERFACE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset to a non-null value, so a refused query has to write nullptr itself to pass.
    void* object = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
    const uint32_t before = module->RefCount();
    EXPECT_EQ(module->QueryInterface(c.iid, &object), c.result);
    if (c.found) {
      EXPECT_EQ(object, static_cast<ICVPlugin*>(module));
      EXPECT_EQ(module->RefCount(), before + 1) << "an interface handed out carries a reference";
      // Gives back the reference just handed out, so every case starts from the same count.
      static_cast<ICVPlugin*>(object)->Release();
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(module->RefCount(), before);
    }
  }
  // A null out pointer is refused without taking a reference; the creator's single reference is
  // all that remains.
  EXPECT_EQ(module->QueryInterface(IID_ICVPlugin, nullptr), E_POINTER);
  EXPECT_EQ(module->RefCount(), 1u);
  module->Release();
  EXPECT_TRUE(freed);
}

TEST(TCVPluginModule, RegisterParentRegistersPluginThenClassesInOrder) {
  bool freed = false;
  auto* module = new TTestModule(freed);
  TFakeMainProgram main(true);
  // Three distinct ints give three distinct addresses, used as opaque class pointers that the fake
  // stores but never reads through.
  const int classTags[3] = {};
  const TPluginWindowClass* classes[] = {reinterpret_cast<const TPluginWindowClass*>(&classTags[0]),
                                         reinterpret_cast<const TPluginWindowClass*>(&classTags[1]),
                                         reinterpret_cast<const TPluginWindowClass*>(&classTags[2])};
  ICVPlugin* plugin = nullptr;
  // Fills the out-parameter, calls RegisterPlugin once, then RegisterWindowClass for each class in
  // array order with the same package and the plug-in GUID.
  EXPECT_EQ(module->RegisterParent("cvtest.bpl", &main, &plugin, classes), S_OK);
  EXPECT_EQ(plugin, static_cast<ICVPlugin*>(module));
  EXPECT_EQ(main.Plugin, static_cast<ICVPlugin*>(module));
  EXPECT_EQ(module->MainProgram(), &main);
  const std::string guid = "{96E2AC87-F99E-4D92-958F-64343734E004}";
  EXPECT_EQ(main.Calls, (std::vector<std::string>{"RegisterPlugin " + guid, "RegisterWindowClass cvtest.bpl " + guid,
                                                  "RegisterWindowClass cvtest.bpl " + guid,
                                                  "RegisterWindowClass cvtest.bpl " + guid}));
  EXPECT_EQ(main.Classes, (std::vector<const TPluginWindowClass*>(std::begin(classes), std::end(classes))));
  // QueryInterface on the fake added that reference, and the module holds on to it until it ends.
  EXPECT_EQ(main.Refs, 1) << "the module keeps one reference to the main program";

  // The creator's reference and the one handed out: the module goes with the last of them and
  // gives back its main program reference.
  EXPECT_EQ(module->RefCount(), 2u);
  module->Release();
  EXPECT_FALSE(freed);
  plugin->Release();
  EXPECT_TRUE(freed);
  EXPECT_EQ(main.Refs, 0);
}

TEST(TCVPluginModule, RegisterParentFailsWithoutTheMainProgramInterface) {
  const struct {
    const char* name;
    bool hasMain;
  } cases[] = {{"main program lacks ICVMainProgram", true}, {"no main program", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool freed = false;
    auto* module = new TTestModule(freed);
    TFakeMainProgram main(false);
    ICVPlugin* plugin = nullptr;
    // An empty class list; with either case the query for ICVMainProgram fails, so nothing is
    // registered.
    EXPECT_EQ(module->RegisterParent("cvtest.bpl", c.hasMain ? &main : nullptr, &plugin, {}), E_FAIL);
    EXPECT_EQ(plugin, static_cast<ICVPlugin*>(module)) << "the out-parameter is filled before the query";
    EXPECT_TRUE(main.Calls.empty());
    EXPECT_EQ(module->MainProgram(), nullptr);
    // The out-parameter carries its own reference even on failure, so both it and the creator's
    // reference must be released to free the module.
    plugin->Release();
    module->Release();
    EXPECT_TRUE(freed);
  }
}

// A package stays loaded when its main program goes (a second main window in one process, as in
// tests): the module must neither release nor call the main program that is gone.
TEST(TCVPluginModule, ForgottenMainProgramIsNeverReleasedAgain) {
  bool freed = false;
  auto* module = new TTestModule(freed);
  auto first = std::make_unique<TFakeMainProgram>(true);
  ICVPlugin* plugin = nullptr;
  ASSERT_EQ(module->RegisterParent("cvtest.bpl", first.get(), &plugin, {}), S_OK);
  plugin->Release();
  // Static and keyed by the main program pointer: it clears the module's pointer to it without
  // releasing it.
  TCVPluginModule::ForgetMainProgram(first.get());
  EXPECT_EQ(module->MainProgram(), nullptr);
  EXPECT_EQ(first->Refs, 1) << "forgetting does not release";
  // The first main program is destroyed here; any later Release or call on it by the module would
  // touch freed memory.
  first.reset();

  TFakeMainProgram second(true);
  // After forgetting, the module accepts a new main program and keeps a reference to it as before.
  ASSERT_EQ(module->RegisterParent("cvtest.bpl", &second, &plugin, {}), S_OK);
  plugin->Release();
  EXPECT_EQ(module->MainProgram(), &second);
  TCVPluginModule::ForgetMainProgram(&second);
  // The last reference goes, yet second.Refs stays at one because second was forgotten first.
  module->Release();
  EXPECT_TRUE(freed);
  EXPECT_EQ(second.Refs, 1) << "a forgotten main program is not released by the module's end either";
}

}  // namespace
