// Shared set-up of the kernel's window tests: one QApplication, the test plug-in package
// (testplugin/, loaded once with dlopen and registered through a main program interface),
// and a fixture with a main window, a project manager and a scripted dialog seam.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <string>
#include <vector>

#include "host/kernel/Cvkernel.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"

class QLabel;

namespace KernelTest {

inline constexpr const char* kSource = "TTestSourceWindow";
inline constexpr const char* kSink = "TTestSinkWindow";
inline constexpr GUID kTestPluginGuid = *ParseGUID("{6B1F0C52-3E7A-4C1D-9A56-2F0E8B7D4C31}");

// What loading the test plug-in gave.
struct TLoadedPlugin {
  std::string Package;  // the package name handed to RegisterParent (the file's path)
  HRESULT Result = E_FAIL;
  std::vector<GUID> Plugins;                 // RegisterPlugin calls, in order
  std::vector<std::string> WindowClasses;    // RegisterWindowClass calls, in order
};
const TLoadedPlugin& LoadTestPlugin();

// The plug-in's log of calls ("<caption>:<call> ..."), and its reset.
std::string PluginEvents();
void ClearPluginEvents();

class TKernelTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Runs posted events, deferred deletions included: the idle dispatch of messages and
  // windows freeing themselves.
  static void ProcessEvents();
  // The number shown by label "Received<inport>" of a test plug-in window.
  static int Received(QWidget* window, int inport);
  static QString LabelText(QWidget* window, const char* name);

  TPluginWindow* Add(const char* className);

  QMainWindow* FMain = nullptr;
  TProjectManager* FManager = nullptr;
  CvTest::TScriptedDialogs FDialogs;
  int64_t FLiveMessages = 0;
};

}  // namespace KernelTest
