// The tasks that wait for input, and the commands that were started and have not ended.
#include "screen/task.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/audioStateLock.h"
#include "screen/input.h"

namespace {

struct Waiting {
  std::coroutine_handle<> task;
  InputWanted wanted;
};

// The commands started and not yet ended, and the tasks that wait for input. A command started
// while another waits (a screen that gives a key to a command of the main screen) waits above it:
// the newest gets the input first.
struct TaskRecord {
  std::vector<std::coroutine_handle<>> commands;
  std::vector<Waiting> waiting;
  KeyCode delivered = noKey;
};
TaskRecord tasks;

void endFinishedCommands() {
  auto& commands = tasks.commands;
  for (auto it = commands.begin(); it != commands.end();) {
    if (it->done()) {
      it->destroy();
      it = commands.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void InputAwaiter::await_suspend(std::coroutine_handle<> task) {
  // A task that waited holding the lock would stop the audio until the user answers: a fault to
  // find at once, not a silence to hunt down.
  if (audioStateLocksHeld() != 0) {
    std::fputs("zav: a screen waits for input holding the audio state lock\n", stderr);
    std::abort();
  }
  tasks.waiting.push_back({task, wanted});
}

KeyCode InputAwaiter::await_resume() const noexcept {
  return tasks.delivered;
}

void startCommand(std::coroutine_handle<> command) {
  const size_t waitingBefore = tasks.waiting.size();
  tasks.commands.push_back(command);
  command.resume();
  endFinishedCommands();
  if (input.source.waitsForTheUser) return;
  while (tasks.waiting.size() > waitingBefore) deliverNextInput();
}

bool taskWaiting() {
  return !tasks.waiting.empty();
}

InputWanted inputWanted() {
  return tasks.waiting.empty() ? InputWanted::keyPress : tasks.waiting.back().wanted;
}

void deliverInput(KeyCode code) {
  if (tasks.waiting.empty()) return;
  const Waiting next = tasks.waiting.back();
  tasks.waiting.pop_back();
  tasks.delivered = code;
  next.task.resume();
  endFinishedCommands();
}

void deliverNextInput() {
  deliverInput(inputWanted() == InputWanted::anyInput ? pollInput() : waitForKey());
}

void finishTasks() {
  while (taskWaiting()) deliverNextInput();
}
