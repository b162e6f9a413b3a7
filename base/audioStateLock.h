// The one lock between the main thread and the audio thread. The audio callback holds it for every
// block it renders; the main thread holds it while it changes anything the callback reads (the
// tune, the replayer, the chip, the recording, the interface timers and marks). Recursive, so a
// command that holds it may call another that takes it; held briefly, since the callback waits.
#pragma once

#include <mutex>

std::recursive_mutex& audioStateMutex();

class AudioStateLock {
 public:
  AudioStateLock() : lock_(audioStateMutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};
