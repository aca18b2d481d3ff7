// Opening and saving a project of 100 plug-in windows of the kernel's test plug-in (one
// source, 99 sinks, each with its own note) through the main window, as File Open and File
// Save do it. Goal: under 25 ms each.
//
// Save: the main window's layout, the project manager's windows and wiring, the plug-ins'
// states, then the durable write (temporary file flushed, backup, rename, folder flushed).
// Open: reading and checking the file, recreating and wiring the 100 windows, restoring
// their states and layouts. Closing the previous project before each open is not timed.
//
//   QT_QPA_PLATFORM=offscreen build/bin/project_bench   (settings and files in a temporary folder)
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "shell/module_manager.h"
#include "shell/project_files.h"
#include "shell/splash_screen.h"
#include "util/Utils.h"

namespace {

constexpr int kWindows = 100;

struct TBench {
  std::string Dir;
  std::string File;
  Shell::TModuleMgr* Modules = nullptr;
  std::unique_ptr<Shell::TMainForm> Form;
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

bool RegisterTestPlugin(Shell::TModuleMgr& modules) {
  void* handle = dlopen(CV_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "project_bench: %s\n", dlerror());
    return false;
  }
  using TRegisterParent = HRESULT (*)(const char*, IUnknown*, ICVPlugin**);
  auto registerParent = reinterpret_cast<TRegisterParent>(dlsym(handle, "RegisterParent"));
  if (registerParent == nullptr) return false;
  ICVPlugin* plugin = nullptr;
  const HRESULT result = registerParent(CV_TEST_PLUGIN, static_cast<ICVMainProgram*>(&modules), &plugin);
  if (plugin != nullptr) plugin->Release();
  return result == S_OK;
}

// The project of kWindows windows, saved once under its name.
bool MakeProject() {
  TBench& b = Bench();
  b.Form->NewEmptyProject();
  for (int i = 0; i < kWindows; ++i) {
    TPluginWindow* window = ProjectManager->AddWindow(i == 0 ? "TTestSourceWindow" : "TTestSinkWindow");
    if (window == nullptr) return false;
    window->findChild<QLineEdit*>("NoteEdit")->setText(QString("note of window %1").arg(i));
  }
  Utils::SetDialogResponder([](const Utils::TDialogRequest& request) -> Utils::TDialogResult {
    if (request.Kind == Utils::TDialogKind::SaveFile) return {Utils::mrOk, Bench().File, false};
    std::fprintf(stderr, "project_bench: unexpected message: %s\n", request.Text.c_str());
    return {Utils::mrOk};
  });
  return b.Form->SaveProjectFileAs() && static_cast<int>(b.Form->PluginWindows().size()) == kWindows;
}

void BM_SaveProject(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    Utils::GlobalState->SetConfigModified(true);
    if (!b.Form->SaveProjectFile()) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

// The write path alone (the tree as the last save left it), to tell the file work from the
// gathering of the windows' keys and the recent lists.
void BM_WriteTreeFile(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    if (!Shell::WriteTreeFile(*b.Form->ProjectTree, Shell::kConfigRoot, b.Dir + "/write.cvc").Ok)
      state.SkipWithError("the write failed");
  }
}
BENCHMARK(BM_WriteTreeFile)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    state.PauseTiming();
    b.Form->CloseProject();
    state.ResumeTiming();
    if (!b.Form->OpenProject(b.File, false)) state.SkipWithError("the open failed");
  }
  if (static_cast<int>(b.Form->PluginWindows().size()) != kWindows) state.SkipWithError("windows were lost");
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Settings and files of this run only.
  char dirTemplate[] = "/tmp/project-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return 1;
  TBench& b = Bench();
  b.Dir = dirTemplate;
  b.File = b.Dir + "/bench.cvc";
  setenv("CORVANE_REGISTRY", (b.Dir + "/registry.sqlite3").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (b.Dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (b.Dir + "/data").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  int exitCode = 0;
  {
    Shell::TCvApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, b.Dir + "/none.bpl");
    b.Modules = new Shell::TModuleMgr(nullptr);
    b.Form = std::make_unique<Shell::TMainForm>(Shell::ParseCommandLine({}));
    b.Form->FFirstShow = true;
    b.Form->FModuleMgr = b.Modules;
    if (!RegisterTestPlugin(*b.Modules) || !MakeProject()) {
      std::fprintf(stderr, "project_bench: cannot build the project of %d windows\n", kWindows);
      exitCode = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    Utils::GlobalState->SetConfigModified(false);
    Utils::GlobalState->SetLayoutModified(false);
    b.Form.reset();
    Utils::SetDialogResponder({});
  }
  std::filesystem::remove_all(b.Dir);
  return exitCode;
}
