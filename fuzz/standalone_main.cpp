// Replays a fuzz target without libFuzzer: every file of the corpus folders given on the
// command line, then a fixed series of generated inputs. The series is the same on every
// run, so a failure here repeats.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunOne(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Inputs built from characters that matter to parsers of numbers and expressions, mixed
// with arbitrary bytes, and mutations of the corpus entries.
std::string Generate(std::mt19937& rng, const std::vector<std::string>& corpus) {
  static const std::string alphabet = "0123456789+-*/.,eE xX$-AaFfGg\t\r\n\\\"':;[]{}=#@";
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<size_t> length(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s;
  switch (kind(rng)) {
    case 0:
      for (size_t n = length(rng); n > 0; --n) s += static_cast<char>(byte(rng));
      break;
    case 1:
    case 2:
      for (size_t n = length(rng); n > 0; --n) s += alphabet[static_cast<size_t>(byte(rng)) % alphabet.size()];
      break;
    default:
      if (!corpus.empty()) {
        s = corpus[static_cast<size_t>(byte(rng)) % corpus.size()];
        for (int edits = 1 + byte(rng) % 4; edits > 0 && !s.empty(); --edits)
          s[static_cast<size_t>(byte(rng) * 257 + byte(rng)) % s.size()] = static_cast<char>(byte(rng));
      }
      break;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      std::ifstream in(entry.path(), std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (const auto& input : corpus) RunOne(input);

  const char* env = std::getenv("CV_FUZZ_RUNS");
  const long runs = env ? std::strtol(env, nullptr, 10) : 20000;
  std::mt19937 rng(20261208);
  for (long i = 0; i < runs; ++i) RunOne(Generate(rng, corpus));
  std::printf("replayed %zu corpus inputs and %ld generated inputs\n", corpus.size(), runs);
  return 0;
}
