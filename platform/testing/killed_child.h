#pragma once
// Crash-safety tests: a child process does work that never ends (saving a
// file over and over) and is killed with SIGKILL at a chosen moment; the
// test then checks what the child left on disk.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace platform::testing {

struct KilledChild {
  char ready = 0;       // the byte the child sent when it was ready; 0 if none
  bool killed = false;  // it died from the kill (not on its own)
};

// Forks a child that runs `work(readyFd)`; work writes one byte to readyFd
// once it is under way (1 for ready, 0 for a failure) and never returns
// (a return ends the child). Waits for that byte, lets the child run
// `delayMicros` more, kills it and reaps it.
inline KilledChild RunAndKill(const std::function<void(int readyFd)>& work, int delayMicros) {
  int ready[2];
  if (pipe(ready) != 0) {
    return {};
  }
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(ready[1]);
    return {};
  }
  if (child == 0) {
    close(ready[0]);
    work(ready[1]);
    _exit(1);
  }
  close(ready[1]);
  KilledChild result;
  if (read(ready[0], &result.ready, 1) != 1) {
    result.ready = 0;
  }
  close(ready[0]);
  usleep(static_cast<useconds_t>(delayMicros));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return result;
}

}  // namespace platform::testing
