// The window-class registry: plug-in classes registered through the main program, plain form
// classes created by name, and the help keyword of a class.
#include <QLabel>

#include "tests/host/kernel/kernel_fixture.h"

namespace KernelTest {
namespace {

class WindowClasses : public TKernelTest {};

// A GUID other than the test plug-in's, so that PluginUnregisterClasses with it removes only the
// classes these tests register and leaves cvtestplug's classes in place.
constexpr GUID kOtherGuid = *ParseGUID("{11111111-2222-3333-4444-555555555555}");

// A window with no ports and no state; inheriting the constructor lets Of create it from an owner
// widget.
class TPlainWindow : public TPluginWindow {
public:
  using TPluginWindow::TPluginWindow;
};

TEST_F(WindowClasses, TestPluginRegistersItsClassesThroughTheMainProgram) {
  const TLoadedPlugin& loaded = LoadTestPlugin();
  ASSERT_EQ(loaded.Result, S_OK);
  ASSERT_EQ(loaded.Plugins.size(), 1u);
  EXPECT_EQ(loaded.Plugins[0], kTestPluginGuid);
  // The loader reports the classes in the order the package lists them in RegisterParent.
  EXPECT_EQ(loaded.WindowClasses, (std::vector<std::string>{kSource, kSink}));

  const TPluginWindowClass* source = FindPluginClass(kSource);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->PluginGUID(), kTestPluginGuid);
  EXPECT_EQ(source->PackageName(), loaded.Package);
  EXPECT_EQ(source->Caption(), "Test Source");
  // The class path is the package's file name without its extension, a slash, and the class name.
  EXPECT_EQ(TPluginWindow::GetPluginClassPath(source), "cvtestplug/TTestSourceWindow");
}

TEST_F(WindowClasses, LookUpAndCreateByName) {
  const TPluginWindowClass plain = TPluginWindowClass::Of<TPlainWindow>("TPlainWindow");
  // Registered under a full package path, which each created window reports again as its
  // PackageName.
  ASSERT_TRUE(TPluginWindow::PluginRegisterClass("/opt/corvane/cvplain.bpl", kOtherGuid, &plain));
  // A plain form factory lives beside the plug-in classes. It is found through the same lookups
  // but unregistered separately, as the checks after the loop show.
  ASSERT_TRUE(RegisterFormClass("TSplashForm", [](QWidget* owner) {
    auto* form = new QLabel(owner);
    form->setObjectName(QStringLiteral("Splash"));
    return form;
  }));

  const struct {
    const char* name;
    const char* className;
    bool found;
    const char* objectName;  // of the created form; null: a plug-in window
  } cases[] = {
      {"plain form", "TSplashForm", true, "Splash"},
      {"form, other case", "tsplashFORM", true, "Splash"},
      {"plug-in window", "TPlainWindow", true, nullptr},
      {"plug-in window, other case", "tplainwindow", true, nullptr},
      {"never registered", "TAboutBox", false, nullptr},
      {"empty name", "", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsClassRegistered(c.className), c.found);
    // For an unknown name, CreateFormByName returns null, while GetFormByName throws
    // EClassNotFound naming the class.
    QWidget* form = CreateFormByName(c.className, FMain);
    if (!c.found) {
      EXPECT_EQ(form, nullptr);
      try {
        GetFormByName(c.className, FMain);
        ADD_FAILURE() << "no exception";
      } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Class " + std::string(c.className) + " not found");
      }
      continue;
    }
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parentWidget(), FMain);
    if (c.objectName != nullptr) {
      EXPECT_EQ(form->objectName().toStdString(), c.objectName);
    } else {
      // A plug-in class creates a TPluginWindow that carries the class name as it was registered,
      // whatever case the lookup used, together with its GUID and package.
      auto* window = qobject_cast<TPluginWindow*>(form);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->ClassName(), "TPlainWindow");
      EXPECT_EQ(window->PluginGUID(), kOtherGuid);
      EXPECT_EQ(window->PackageName(), "/opt/corvane/cvplain.bpl");
    }
    // Deleting the form removes it from FMain before the next case creates another.
    delete form;
  }

  EXPECT_TRUE(UnregisterFormClass("TSplashForm"));
  // UnregisterFormClass reaches only plain forms, so the plug-in class survives it.
  EXPECT_FALSE(UnregisterFormClass("TPlainWindow")) << "a plug-in class is not a plain form";
  // Returns how many classes were removed under the GUID, here the single TPlainWindow.
  EXPECT_EQ(PluginUnregisterClasses(kOtherGuid), 1);
  EXPECT_FALSE(IsClassRegistered("TPlainWindow"));
  EXPECT_NE(FindPluginClass(kSource), nullptr) << "another plug-in's classes stay";
}

TEST_F(WindowClasses, ARegistrationReplacesTheClassOfTheSameName) {
  const TPluginWindowClass first("TReplaced", [](QWidget* owner) -> TPluginWindow* {
    auto* window = new TPlainWindow(owner);
    window->setWindowTitle(QStringLiteral("first"));
    return window;
  });
  const TPluginWindowClass second("TREPLACED", [](QWidget* owner) -> TPluginWindow* {
    auto* window = new TPlainWindow(owner);
    window->setWindowTitle(QStringLiteral("second"));
    return window;
  });
  const uint64_t generation = PluginClassGeneration();
  ASSERT_TRUE(TPluginWindow::PluginRegisterClass("", kOtherGuid, &first));
  // The name differs only in case, so this registration replaces first instead of adding a second
  // class.
  ASSERT_TRUE(TPluginWindow::PluginRegisterClass("", kOtherGuid, &second));
  EXPECT_NE(PluginClassGeneration(), generation) << "the View menu would not rebuild";

  std::unique_ptr<QWidget> window(CreateFormByName("TReplaced", nullptr));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("second"));
  int count = 0;
  for (const TPluginWindowClass* windowClass : RegisteredPluginClasses())
    count += windowClass->PluginGUID() == kOtherGuid ? 1 : 0;
  // After the replacement, exactly one class is registered under kOtherGuid.
  EXPECT_EQ(count, 1);
  // Lookup ignores case, so "treplaced" finds the class that was registered as TREPLACED.
  EXPECT_TRUE(PluginUnregisterClass("treplaced"));
}

TEST_F(WindowClasses, HelpKeywordOfAClass) {
  const TPluginWindowClass mine = TPluginWindowClass::Of<TPlainWindow>("TKeywordWindow");
  const struct {
    const char* name;
    const char* package;
    bool registered;
    const char* keyword;
  } cases[] = {
      {"path with extension", "/usr/lib/corvane/cvmcpic.bpl", true, "cvmcpic/TKeywordWindow"},
      {"bare file name", "cvmcpic.bpl", true, "cvmcpic/TKeywordWindow"},
      {"no extension", "lib/cvdemo", true, "cvdemo/TKeywordWindow"},
      {"empty package", "", true, "TKeywordWindow"},
      {"not registered", "cvmcpic.bpl", false, "TKeywordWindow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.registered) {
      ASSERT_TRUE(TPluginWindow::PluginRegisterClass(c.package, kOtherGuid, &mine));
      // Both the registry's entry and the plug-in's own object give the keyword that includes the
      // package.
      EXPECT_EQ(TPluginWindow::GetPluginClassPath(FindPluginClass("TKeywordWindow")), c.keyword) << "the copy";
    }
    // Once the class is unregistered, as in the last case, the plug-in's object gives only the
    // bare class name.
    EXPECT_EQ(TPluginWindow::GetPluginClassPath(&mine), c.keyword) << "the plug-in's own object";
    // Each round unregisters, so the next case registers again from scratch.
    PluginUnregisterClass("TKeywordWindow");
  }
  EXPECT_EQ(TPluginWindow::GetPluginClassPath(nullptr), "");
}

TEST_F(WindowClasses, RejectsClassesThatCannotCreateWindows) {
  const TPluginWindowClass unnamed = TPluginWindowClass::Of<TPlainWindow>("");
  const TPluginWindowClass noFactory("TNoFactory", nullptr);
  // A null class, an empty name and a null factory are all refused, and nothing is registered for
  // any of them.
  EXPECT_FALSE(TPluginWindow::PluginRegisterClass("", kOtherGuid, nullptr));
  EXPECT_FALSE(TPluginWindow::PluginRegisterClass("", kOtherGuid, &unnamed));
  EXPECT_FALSE(TPluginWindow::PluginRegisterClass("", kOtherGuid, &noFactory));
  EXPECT_FALSE(RegisterFormClass("TNoFactory", nullptr));
  EXPECT_FALSE(IsClassRegistered("TNoFactory"));
}

}  // namespace
}  // namespace KernelTest
