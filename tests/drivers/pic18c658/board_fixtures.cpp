/*
 * Provides driver-test fixtures: a board server run in-process on a pseudo-terminal the test owns,
 * the cvboardsim program spawned as a child over pipes, a scoped environment variable, a polling
 * wait, and a helper that runs a program and collects its output. TPtyBoard hands the master
 * descriptor to the server and keeps the terminal side plus a duplicate of the master, so a test
 * can inject bytes in either direction. The server must be stopped before the terminal descriptor
 * closes. TBoardSimProcess takes the terminal path from the child's first output line, and Finish
 * resumes the child, closes its input, then waits.
 */
#include "tests/drivers/pic18c658/board_fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "sim/board/pseudo_terminal.h"

extern char** environ;

namespace CvTest {

namespace {

// Loops because write may accept fewer bytes than asked; a zero or negative result records a test
// failure and leaves the rest unwritten.
void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "cannot inject bytes";
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// Reads from a pipe until a newline, end of file or the deadline.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The wait is at least 1 ms, so a deadline under a millisecond away still polls; a poll
    // timeout or error retries until the deadline passes.
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(1, left.count()))) <= 0) continue;
    char c = 0;
    // End of file or a read error ends the line early, and the text gathered so far is returned.
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

// Returns the exit code for a normal exit, and -1 for death by signal, waitpid failure or timeout;
// on timeout the child is killed and reaped.
int WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

}  // namespace

TPtyBoard::TPtyBoard(std::unique_ptr<BoardSim::IBoardModel> model, Pic18Protocol::TBoardServerOptions options,
                     bool rateCheck) {
  BoardSim::TPseudoTerminal terminal;
  if (std::string error; !BoardSim::OpenPseudoTerminal(options.LineRate, terminal, error)) {
    ADD_FAILURE() << error;
    return;
  }
  const int master = terminal.Master;
  FPath = terminal.Path;
  FTerminal = terminal.Terminal;
  // Bytes written to the master appear on the terminal side, so this close-on-exec copy lets the
  // test speak as the board towards the driver.
  FMasterCopy = fcntl(master, F_DUPFD_CLOEXEC, 0);
  // The terminal descriptor outlives the server (closed after Vanish), so the check may
  // use it from the server's thread.
  if (rateCheck) options.TerminalRate = [fd = FTerminal] { return BoardSim::TerminalLineRate(fd); };
  FServer = std::make_unique<Pic18Protocol::TBoardServer>(std::move(model), master, std::move(options));
  EXPECT_TRUE(FServer->Start());
}

TPtyBoard::~TPtyBoard() {
  // Vanish stops the server first, because its rate check may still read FTerminal from the
  // server's thread.
  Vanish();
  if (FTerminal >= 0) close(FTerminal);
}

// Zero when the pseudo-terminal could not be opened.
uint32_t TPtyBoard::TerminalRate() const { return FTerminal >= 0 ? BoardSim::TerminalLineRate(FTerminal) : 0; }

void TPtyBoard::InjectTowardsBoard(const std::vector<uint8_t>& bytes) { WriteAll(FTerminal, bytes); }

void TPtyBoard::InjectTowardsDriver(const std::vector<uint8_t>& bytes) { WriteAll(FMasterCopy, bytes); }

void TPtyBoard::Vanish() {
  if (FServer) FServer->Stop();
  // Vanish may run twice: after the first call FServer is empty and FMasterCopy is -1.
  FServer.reset();
  if (FMasterCopy >= 0) close(FMasterCopy);
  FMasterCopy = -1;
}

TBoardSimProcess::TBoardSimProcess(const std::vector<std::string>& args) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the child except as its standard descriptors, so
  // closing FStdin gives the child end of file.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot create pipes";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The program path becomes argv[0]; argv points into `all`, which must outlive posix_spawn.
  std::vector<std::string> all{CVBOARDSIM_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&FPid, CVBOARDSIM_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, so reads here see end of file once the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  FStdin = in[1];
  FStderr = err[0];
  if (rc != 0) {
    FPid = -1;
    ADD_FAILURE() << "cannot run " << CVBOARDSIM_PATH;
  } else {
    // Only the first output line is read, for up to 10 seconds.
    FPath = ReadLine(out[0], std::chrono::seconds(10));
    EXPECT_EQ(FPath.rfind("/dev/", 0), 0u) << "cvboardsim printed \"" << FPath << "\"";
  }
  close(out[0]);
}

TBoardSimProcess::~TBoardSimProcess() {
  Finish();
  if (FStderr >= 0) close(FStderr);
}

void TBoardSimProcess::Kill() {
  // FPid is -1 after Kill, Finish or a failed spawn, so these calls then do nothing.
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    WaitChild(FPid, std::chrono::seconds(5));
    FPid = -1;
  }
}

void TBoardSimProcess::Stop() {
  if (FPid > 0) kill(FPid, SIGSTOP);
}

void TBoardSimProcess::Continue() {
  if (FPid > 0) kill(FPid, SIGCONT);
}

int TBoardSimProcess::Finish(std::string* errorOutput) {
  // A stopped program would never see its input end.
  Continue();
  if (FStdin >= 0) close(FStdin);
  FStdin = -1;
  int status = -1;
  if (FPid > 0) status = WaitChild(FPid, std::chrono::seconds(10));
  FPid = -1;
  // Read after the wait, since the pipe only reaches end of file once the child has exited.
  if (errorOutput && FStderr >= 0) *errorOutput = ReadAll(FStderr);
  return status;
}

TScopedEnv::TScopedEnv(const char* name, const std::string& value) : FName(name) {
  // Remembers whether the variable existed, so the destructor restores the old value or removes
  // it.
  if (const char* old = std::getenv(name)) {
    FOld = old;
    FHadOld = true;
  }
  setenv(name, value.c_str(), 1);
}

TScopedEnv::~TScopedEnv() {
  if (FHadOld)
    setenv(FName.c_str(), FOld.c_str(), 1);
  else
    unsetenv(FName.c_str());
}

// The condition is checked before the deadline, so one already true returns true even with a zero
// timeout.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

int RunProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::string& output, std::chrono::milliseconds timeout) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  // The extra variables follow the inherited ones.
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Standard output and error share one pipe, so they interleave in write order.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  const int status = WaitChild(pid, timeout);
  // The pipe is drained only after the child has ended or been killed.
  output = ReadAll(out[0]);
  close(out[0]);
  return status;
}

}  // namespace CvTest
