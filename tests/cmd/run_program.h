// Runs one of the real programs for a test: standard input from a file, standard output and
// error captured apart, the process killed (and only it) when it overruns its time.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace cmdtest {

// One of the learning programs under test.
struct Program {
  const char* name;
  const char* binary;
  bool f1;  // the F1 edition (vemmet)
  // Its value charges a negative once however many rules cover it (balanced accuracy).
  bool counts_negatives_once = false;
  // Its weights come from the class weights of the data (F1, balanced accuracy), not from
  // -pos and -neg.
  bool weights_from_data = false;
};
inline const Program kTarvel{"tarvel", TARVEL_BIN, false};
inline const Program kVemmet{"vemmet", VEMMET_BIN, true, false, true};
inline const Program kBalacc{"balacc", BALACC_BIN, false, true, true};
// Every learning program, for what holds for each.
inline const Program kLearners[] = {kTarvel, kVemmet, kBalacc};

// For parameterised tests over both programs: the program's name as the case name.
inline std::string ProgramName(const ::testing::TestParamInfo<Program>& info) {
  return info.param.name;
}

struct Outcome {
  int status = -1;  // exit status; -1 when killed or not started
  int signal = 0;   // the signal that ended the process, 0 when it exited
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Where the program's standard streams go, and a signal to send it while it runs.
struct Launch {
  std::string stdin_path = "/dev/null";
  std::string stdout_path;  // empty: captured into Outcome::out
  int signal = 0;           // 0: none
  std::chrono::milliseconds signal_after{0};
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for pid up to timeout, sending it launch's signal on the way; kills it when the time
// is up.
inline void Wait(pid_t pid, std::chrono::seconds timeout, const Launch& launch, Outcome* run) {
  const auto start = std::chrono::steady_clock::now();
  bool signalled = launch.signal == 0;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (!signalled && now - start >= launch.signal_after) {
      ::kill(pid, launch.signal);
      signalled = true;
    }
    if (now - start > timeout) {
      run->timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) run->status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run->signal = WTERMSIG(wstatus);
}

inline Outcome RunProgram(const std::string& binary, const std::vector<std::string>& args,
                          std::chrono::seconds timeout, const Launch& launch) {
  std::string dir = ::testing::TempDir() + "run_programXXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  const std::string out_path = launch.stdout_path.empty() ? dir + "/out" : launch.stdout_path;
  const std::string err_path = dir + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, launch.stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Outcome run;
  pid_t pid;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    Wait(pid, timeout, launch, &run);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (launch.stdout_path.empty()) {
    run.out = ReadFile(out_path);
    std::remove(out_path.c_str());
  }
  run.err = ReadFile(err_path);
  std::remove(err_path.c_str());
  ::rmdir(dir.c_str());
  return run;
}

inline Outcome RunProgram(const std::string& binary, const std::vector<std::string>& args,
                          std::chrono::seconds timeout,
                          const std::string& stdin_path = "/dev/null") {
  return RunProgram(binary, args, timeout, Launch{.stdin_path = stdin_path});
}

}  // namespace cmdtest
