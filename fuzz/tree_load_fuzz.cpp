// LoadKey on arbitrary bytes. Only the four error classes of LoadKey may escape; a failed
// load must leave the tree as it was; a file that loads must save and load back to the
// same bytes. Anything else aborts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/tree/Cv_tree.h"

using namespace Cv_tree;

namespace {

struct TFixture {
  std::string Dir;
  std::string Input, Saved, Resaved;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "tree_load_fuzz: %s\n", what);
    std::abort();
  }
}

TFixture& Fixture() {
  static TFixture* fixture = [] {
    auto* f = new TFixture;
    // Memory-backed when possible: SaveKey flushes every file to the disk, which would
    // otherwise dominate each run.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = "/dev/shm/cvtreefuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cvtreefuzz-XXXXXX";
      Check(mkdtemp(pattern.data()) != nullptr, "cannot create a temporary folder");
    }
    f->Dir = pattern;
    f->Input = f->Dir + "/input.cvc";
    f->Saved = f->Dir + "/saved.cvc";
    f->Resaved = f->Dir + "/resaved.cvc";
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Fixture().Dir, ec);
    });
    return f;
  }();
  return *fixture;
}

// Writes without the durable replace: its disk flushes would slow every run for nothing.
void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0, "cannot create the input file");
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    Check(n > 0, "cannot write the input file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFixture& f = Fixture();
  WriteFile(f.Input, data, size);

  TRegistryTree tree;
  tree.WriteInteger("/Root/Config/Global/UseHex", 1);
  tree.WriteString("/Root/Keep", "kept");
  bool loaded = false;
  try {
    loaded = tree.LoadKey("/Root/Config", f.Input);
    Check(loaded, "LoadKey returned false instead of throwing");
  } catch (const ERegistryTree&) {  // with ECVTree and ECVTreeVersion
  } catch (const EReadError&) {
  } catch (...) {
    Check(false, "an exception of another class escaped LoadKey");
  }
  Check(tree.ReadStringDef("/Root/Keep", "") == "kept", "LoadKey changed a value outside its key");
  if (!loaded) {
    Check(tree.ReadIntegerDef("/Root/Config/Global/UseHex", 0) == 1, "a failed load changed the tree");
    return 0;
  }

  tree.SaveKey("/Root/Config", f.Saved);
  TRegistryTree again;
  again.LoadKey("/", f.Saved);
  again.SaveKey("/", f.Resaved);
  Check(ReadFile(f.Saved) == ReadFile(f.Resaved), "a saved tree did not load back unchanged");
  return 0;
}
