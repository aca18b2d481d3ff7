#include "tests/support/test_environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace CvTest {

namespace {
const char* const kVariables[3] = {"CORVANE_REGISTRY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
}

TTempDirectory::TTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cvtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory";
    return;
  }
  FPath = pattern;
  for (int i = 0; i < 3; ++i) {
    if (const char* old = std::getenv(kVariables[i])) {
      FSaved[i] = old;
      FHadSaved[i] = true;
    }
  }
  setenv("CORVANE_REGISTRY", RegistryFile().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (FPath + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (FPath + "/data").c_str(), 1);
}

TTempDirectory::~TTempDirectory() {
  for (int i = 0; i < 3; ++i) {
    if (FHadSaved[i])
      setenv(kVariables[i], FSaved[i].c_str(), 1);
    else
      unsetenv(kVariables[i]);
  }
  if (!FPath.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace CvTest
