// SaveKey and LoadKey of a project-sized configuration tree: 200 window keys of 20 values
// each (half integers, half strings), as a project with many plug-in windows stores them.
// SaveKey includes the durable replace (write, flush to disk, rename); LoadKey reads,
// parses, checks and grafts the file into a fresh tree. Goal: under 20 ms each.
//
//   build/bin/tree_bench            (files in a temporary folder)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/tree/Cv_tree.h"

namespace {

std::string& TempDir() {
  static std::string dir;
  return dir;
}

Cv_tree::TRegistryTree ProjectTree() {
  Cv_tree::TRegistryTree tree;
  for (int w = 0; w < 200; ++w) {
    const std::string key = "/Root/Config/Windows/Window" + std::to_string(w) + "/";
    for (int v = 0; v < 10; ++v) tree.WriteInteger(key + "Integer" + std::to_string(v), w * 100 + v);
    for (int v = 0; v < 10; ++v) tree.WriteString(key + "String" + std::to_string(v), "Caption of window " + std::to_string(w));
  }
  return tree;
}

void BM_SaveKey(benchmark::State& state) {
  const Cv_tree::TRegistryTree tree = ProjectTree();
  const std::string file = TempDir() + "/save.cvc";
  for (auto _ : state) tree.SaveKey("/Root/Config", file);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_SaveKey)->Unit(benchmark::kMillisecond);

void BM_LoadKey(benchmark::State& state) {
  const std::string file = TempDir() + "/load.cvc";
  ProjectTree().SaveKey("/Root/Config", file);
  for (auto _ : state) {
    Cv_tree::TRegistryTree tree;
    tree.LoadKey("/Root/Config", file);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_LoadKey)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TempDir() = (std::filesystem::temp_directory_path() / "cvtreebench-XXXXXX").string();
  if (mkdtemp(TempDir().data()) == nullptr) std::abort();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(TempDir(), ec);
  return 0;
}
