// Settings reads and writes per second through the per-user registry helpers on a warm
// store (file created, key present, statements prepared). Each call opens the key by its
// path, reads or writes one value and closes the key, as the program's callers do.
//
//   build/bin/registry_bench            (a temporary store; nothing of the user's is touched)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "util/Utils.h"

namespace {

std::string MakeTempStore() {
  std::string dir = (std::filesystem::temp_directory_path() / "cvbench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  setenv("CORVANE_REGISTRY", (dir + "/registry.sqlite3").c_str(), 1);
  return dir;
}

void BM_GetUserRegistryInteger(benchmark::State& state) {
  Utils::SetUserRegistryInteger("Bench", "Value", 42);
  int64_t sum = 0;
  for (auto _ : state) sum += Utils::GetUserRegistryInteger("Bench", "Value", 0);
  if (sum != 42 * static_cast<int64_t>(state.iterations())) state.SkipWithError("read the wrong value");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetUserRegistryInteger);

void BM_SetUserRegistryInteger(benchmark::State& state) {
  Utils::SetUserRegistryInteger("Bench", "Counter", 0);
  int32_t i = 0;
  for (auto _ : state) Utils::SetUserRegistryInteger("Bench", "Counter", ++i);
  if (Utils::GetUserRegistryInteger("Bench", "Counter", -1) != i) state.SkipWithError("lost a write");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetUserRegistryInteger);

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = MakeTempStore();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
