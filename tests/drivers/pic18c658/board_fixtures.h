// Boards for driver tests: a board server on a pseudo-terminal made by the test (any
// model, the test holding both sides), and the cvboardsim program run as a child.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/board_server.h"

namespace CvTest {

// A board model served on a new pseudo-terminal. Path() is the terminal a driver opens.
class TPtyBoard {
public:
  // With `rateCheck` the board garbles bytes while the terminal's rate differs from its own.
  explicit TPtyBoard(std::unique_ptr<BoardSim::IBoardModel> model, Pic18Protocol::TBoardServerOptions options = {},
                     bool rateCheck = false);
  ~TPtyBoard();
  TPtyBoard(const TPtyBoard&) = delete;
  TPtyBoard& operator=(const TPtyBoard&) = delete;

  const std::string& Path() const { return FPath; }
  // The line rate the terminal side is set to (by whoever opened it last).
  uint32_t TerminalRate() const;
  Pic18Protocol::TBoardServerStats Stats() const { return FServer ? FServer->Stats() : Pic18Protocol::TBoardServerStats{}; }
  // Bytes that appear on the line towards the board, as if the line picked them up.
  void InjectTowardsBoard(const std::vector<uint8_t>& bytes);
  // Bytes that appear on the line towards the driver.
  void InjectTowardsDriver(const std::vector<uint8_t>& bytes);
  // The line goes away: the board side of the terminal is closed.
  void Vanish();

private:
  std::string FPath;
  int FTerminal = -1;  // a terminal-side descriptor held by the test
  int FMasterCopy = -1;
  std::unique_ptr<Pic18Protocol::TBoardServer> FServer;
};

// cvboardsim run as a child process; Path() is the terminal it printed.
class TBoardSimProcess {
public:
  explicit TBoardSimProcess(const std::vector<std::string>& args = {});
  ~TBoardSimProcess();
  TBoardSimProcess(const TBoardSimProcess&) = delete;
  TBoardSimProcess& operator=(const TBoardSimProcess&) = delete;

  const std::string& Path() const { return FPath; }
  // Kills the program at once (SIGKILL), as when a USB adapter is pulled.
  void Kill();
  // Stops the program (SIGSTOP): the board keeps its terminal open and answers nothing, as a
  // board whose firmware hangs. Continue (SIGCONT) lets it run on.
  void Stop();
  void Continue();
  // Closes its standard input and waits for it to end; its exit status, or -1.
  int Finish(std::string* errorOutput = nullptr);

private:
  pid_t FPid = -1;
  int FStdin = -1;
  int FStderr = -1;
  std::string FPath;
};

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
  TScopedEnv(const char* name, const std::string& value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  std::string FName;
  std::string FOld;
  bool FHadOld = false;
};

// Polls `condition` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Runs a program with arguments and extra environment variables; its exit status (-1
// when it could not run or did not end within `timeout`). Standard output and error go
// to `output`; standard input is empty.
int RunProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::string& output, std::chrono::milliseconds timeout);

}  // namespace CvTest
