// The front end's waiting. A command that asks a question, or a screen with keys of its own (the
// file requester, the librarian, the quick-key reference ...), is a coroutine: where it needs the
// next key it suspends (`co_await nextKey()`), and the main loop, the one place that reads input,
// resumes it with that key. So the loop's own work (the replayer's marks, presenting the screen,
// the recovery copy, the screen dump) goes on while a screen waits, and no screen runs a key loop
// of its own.
//
//   Task<bool> askToKeep() {
//     drawPrompt(question);
//     for (;;) {
//       const std::optional<bool> answer = promptAnswer(true, co_await nextKey());
//       if (answer) co_return *answer;
//     }
//   }
//   void keepCommand(uint16_t) { startTask(keep()); }   // a key handler starts the command
//
// A Task starts when it is awaited (by another task) or handed to startTask; until then it does
// nothing. Only the main thread runs tasks.
//
// A co_await is a statement of its own or the value of a declaration or an assignment, never part
// of an if or while condition: GCC 12 compiles a coroutine with one there into one that skips its
// whole body (the layering check in the tests looks for it). Nor does an awaited expression build
// a temporary in a branch of ?: (GCC 12 destroys it twice): build it in a local first.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

#include "screen/keyCodes.h"

namespace taskDetail {

// Each task knows the task that awaits it and goes on with it when it ends.
struct PromiseBase {
  std::coroutine_handle<> continuation = std::noop_coroutine();

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
      return done.promise().continuation;
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  // The front end throws nothing; a fault in a task ends the program as a fault anywhere would.
  void unhandled_exception() noexcept { std::terminate(); }
};

template <typename T>
struct Promise;

}  // namespace taskDetail

template <typename T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = taskDetail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  // Awaited by another task: runs until it ends, and the awaiting task goes on with its result.
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    handle_.promise().continuation = awaiting;
    return handle_;
  }
  T await_resume() {
    if constexpr (!std::is_void_v<T>) return std::move(*handle_.promise().value);
  }

  // For startTask: the coroutine, given up by the Task.
  Handle release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

namespace taskDetail {

template <typename T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() { return Task<T>(Task<T>::Handle::from_promise(*this)); }
  void return_value(T result) { value = std::move(result); }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() {
    return Task<void>(Task<void>::Handle::from_promise(*this));
  }
  void return_void() {}
};

}  // namespace taskDetail

// What a waiting task wants next: a key press (as waitForKey gives it), or any input (as
// pollInput gives it: releases, and 0 for a handled mouse action, a MIDI message or nothing).
enum class InputWanted { keyPress, anyInput };

struct InputAwaiter {
  InputWanted wanted;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> task);
  KeyCode await_resume() const noexcept;
};
inline InputAwaiter nextKey() { return {InputWanted::keyPress}; }
inline InputAwaiter nextInput() { return {InputWanted::anyInput}; }

// Starts a command: it runs until it first waits for input (or ends). The main loop then hands it
// each input it wants, until it ends. With an input source that does not wait for the user (the
// tests' key script), it runs to its end here. A result it gives is dropped.
void startCommand(std::coroutine_handle<> command);
template <typename T>
void startTask(Task<T> task) {
  startCommand(task.release());
}

// True while a task waits for input; the main loop then reads what it wants and delivers it.
bool taskWaiting();
InputWanted inputWanted();
// Resumes the waiting task with the input; it runs to its next wait or its end.
void deliverInput(KeyCode code);
// Reads the input the waiting task wants (inputWanted) from the input source and delivers it.
void deliverNextInput();
// Reads inputs from the input source and delivers them until no task waits.
void finishTasks();
