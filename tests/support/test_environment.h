// Hermetic settings for tests: each test gets its own temporary directory holding the
// registry store and the XDG configuration and data folders.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace CvTest {

// Creates a fresh temporary directory and points CORVANE_REGISTRY, XDG_CONFIG_HOME and
// XDG_DATA_HOME into it; removes it and restores the environment afterwards.
class TTempDirectory {
public:
  TTempDirectory();
  ~TTempDirectory();
  TTempDirectory(const TTempDirectory&) = delete;
  TTempDirectory& operator=(const TTempDirectory&) = delete;

  const std::string& Path() const { return FPath; }
  std::string RegistryFile() const { return FPath + "/registry.sqlite3"; }

private:
  std::string FPath;
  std::string FSaved[3];
  bool FHadSaved[3] = {false, false, false};
};

// Fixture form of TTempDirectory.
class TTempEnvironment : public ::testing::Test {
protected:
  const std::string& TempDir() const { return FTemp.Path(); }
  std::string RegistryFile() const { return FTemp.RegistryFile(); }

private:
  TTempDirectory FTemp;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes bytes to a file, replacing it; fails the test when that is not possible.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The names in a directory but "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& dir);

// What a program run by RunProgram did: its exit status (-1 when it did not exit normally or
// could not be started) and what it wrote to standard output and standard error.
struct TProgramRun {
  int Exit = -1;
  std::string Out, Err;
};
// Runs `program` with `args`, its output collected through files in `dir`, and waits for it.
TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir);

// Runs `body` twice, each run under a SCOPED_TRACE naming its locale: in the C locale, then in
// a locale whose decimal separator is a comma (it writes 0,5 for a half), built in `dir` with
// localedef and set for the calling thread only. When this system cannot build that locale the
// second run is left out and a note printed.
void InCAndCommaLocales(const std::string& dir, const std::function<void()>& body);

}  // namespace CvTest
