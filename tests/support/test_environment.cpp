/*
 * Implements the hermetic test helpers: TTempDirectory makes a directory with mkdtemp, saves the
 * three variables of kVariables, points them into it, then restores or unsets them and deletes the
 * tree on destruction. The file helpers read and write whole files in binary mode and list
 * directories in sorted order. InCAndCommaLocales builds a decimal-comma locale with the system's
 * localedef and switches to it for the calling thread only. RunProgram spawns a child with
 * posix_spawn, sends its standard output and error to files in a caller's directory, and reads
 * them back after it exits.
 */
#include "tests/support/test_environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// Handed to posix_spawn so the child inherits the environment, including the variables
// TTempDirectory set.
extern char** environ;

namespace CvTest {

namespace {
// The indices match FSaved and FHadSaved.
const char* const kVariables[3] = {"CORVANE_REGISTRY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
}

TTempDirectory::TTempDirectory() {
  // mkdtemp replaces the six X characters in place, which is why the pattern lives in a writable
  // std::string.
  std::string pattern = (std::filesystem::temp_directory_path() / "cvtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory";
    return;
  }
  // FPath is set before RegistryFile is called below, because that path is built from it.
  FPath = pattern;
  // Earlier values are saved before being overwritten, so the destructor can put them back.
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
  // A variable that was set before gets its old value back, and one that was absent is removed
  // again.
  for (int i = 0; i < 3; ++i) {
    if (FHadSaved[i])
      setenv(kVariables[i], FSaved[i].c_str(), 1);
    else
      unsetenv(kVariables[i]);
  }
  // The error_code overload keeps remove_all from throwing inside a destructor.
  if (!FPath.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unopened stream yields no characters, so a missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // readdir returns entries in no particular order, and sorting makes the result comparable in
  // tests.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Null when this system cannot build the locale.
locale_t CommaLocale(const std::string& dir) {
  // The source defines only LC_NUMERIC: a comma as decimal point, no thousands separator and no
  // grouping.
  const std::string source = dir + "/comma.src";
  std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
  const std::string command =
      "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + dir + "/comma' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // localedef answers 1 for the warnings about the categories this source leaves out.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return nullptr;
  // LOCPATH is set only around newlocale so that the name comma is looked up under dir.
  setenv("LOCPATH", dir.c_str(), 1);
  locale_t comma = newlocale(LC_NUMERIC_MASK, "comma", nullptr);
  unsetenv("LOCPATH");
  return comma;
}

}  // namespace

void InCAndCommaLocales(const std::string& dir, const std::function<void()>& body) {
  {
    // The C run comes first and runs even when the comma locale cannot be built.
    SCOPED_TRACE("C locale");
    body();
  }
  const locale_t comma = CommaLocale(dir);
  if (comma == nullptr) {
    std::printf("no locale with a decimal comma could be built (localedef): the C locale only\n");
    return;
  }
  // uselocale changes only this thread, and the previous locale is restored before the new one is
  // freed.
  const locale_t previous = uselocale(comma);
  {
    SCOPED_TRACE("decimal-comma locale");
    body();
  }
  uselocale(previous);
  freelocale(comma);
}

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  const std::string outFile = dir + "/program-stdout.txt", errFile = dir + "/program-stderr.txt";
  std::string name = program;
  // The argument strings are copied because argv needs non-const char pointers into live storage;
  // argv[0] is the program path.
  std::vector<std::string> copies(args);
  std::vector<char*> argv{name.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 of the child are opened on the two files, truncated, so each run starts
  // with empty output.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  TProgramRun run;
  pid_t pid = 0;
  // posix_spawn takes the path as given without searching PATH; when it fails Exit stays -1 and no
  // wait happens.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1, the same as one that could not be started.
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Out = ReadFileBytes(outFile);
  run.Err = ReadFileBytes(errFile);
  return run;
}

}  // namespace CvTest
