// The MIDI ports through RtMidi. RtMidi reports failures as exceptions; none of them may leave
// this file, since a missing or vanished MIDI device must never end the program.
#include "midi/rtMidiPorts.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "audio/audioOutput.h"
#include "screen/midiInputState.h"
#include "replayer/midiOutput.h"

MidiPorts midiPorts;

namespace {

constexpr char inputClientName[] = "RtMidi Input Client";
constexpr char outputClientName[] = "RtMidi Output Client";
constexpr char inputPortName[] = "ZAV input";
constexpr char outputPortName[] = "RtMidi Output";
constexpr unsigned inputQueueLimit = 100;

// The systems to try in order: the preferred one, RtMidi's default choice, then each compiled one.
// The default fails outright when its first system cannot start (no ALSA sequencer, for
// example) even where another system such as JACK runs.
std::vector<RtMidi::Api> apiOrder() {
  std::vector<RtMidi::Api> order;
  if (midiPorts.preferredMidiApi != RtMidi::UNSPECIFIED)
    order.push_back(midiPorts.preferredMidiApi);
  order.push_back(RtMidi::UNSPECIFIED);
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  for (RtMidi::Api api : compiled) {
    if (api != RtMidi::RTMIDI_DUMMY && api != midiPorts.preferredMidiApi) order.push_back(api);
  }
  return order;
}

// Standard error goes nowhere while it lives. Trying a MIDI system that is not there (no ALSA
// sequencer device, no JACK server) makes the system's own library and RtMidi print several
// lines each, on the terminal of a musician who may use no MIDI at all: when the object is made,
// and again when its ports are counted or opened (RtMidi's JACK side connects only then). The
// failure itself reaches whoever asked, as an empty list or a reason. Only the main and the
// audio thread run our code, and neither writes to standard error meanwhile.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    std::cerr.flush();
    saved_ = dup(STDERR_FILENO);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
    if (nothing >= 0) close(nothing);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    std::cerr.flush();
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

template <class Object, class... Arguments>
std::unique_ptr<Object> createOnFirstWorkingApi(Arguments... arguments) {
  const QuietStandardError quiet;
  for (RtMidi::Api api : apiOrder()) {
    try {
      auto object = std::make_unique<Object>(api, arguments...);
      if (object->getCurrentApi() != RtMidi::RTMIDI_DUMMY) return object;
    } catch (const std::exception&) {
      // This system cannot start here; the next one may.
    }
  }
  return nullptr;
}

int outputPortCount() {
  const QuietStandardError quiet;
  openMidiOutProbe();
  if (!midiPorts.midiOutProbe) return 0;
  try {
    return static_cast<int>(midiPorts.midiOutProbe->getPortCount());
  } catch (const std::exception&) {
    return 0;
  }
}

bool openOutputPort(int port) {
  if (port < 0 || port >= midiPortSlots) return false;
  const QuietStandardError quiet;
  try {
    auto object = std::make_unique<RtMidiOut>(midiPorts.outputApi, outputClientName);
    object->openPort(static_cast<unsigned>(port), outputPortName);
    if (!object->isPortOpen()) return false;
    midiPorts.midiOutPorts[static_cast<size_t>(port)] = std::move(object);
    return true;
  } catch (const std::exception&) {
    // The object goes again, so the next note tries afresh.
    return false;
  }
}

void closeOutputPort(int port) {
  if (port < 0 || port >= midiPortSlots) return;
  try {
    midiPorts.midiOutPorts[static_cast<size_t>(port)].reset();
  } catch (const std::exception&) {
  }
}

void sendOutput(int port, const uint8_t* bytes, size_t size) {
  if (port < 0 || port >= midiPortSlots || !midiPorts.midiOutPorts[static_cast<size_t>(port)])
    return;
  try {
    midiPorts.midiOutPorts[static_cast<size_t>(port)]->sendMessage(bytes, size);
  } catch (const std::exception&) {
    // A device that went away mid-song: its notes are lost, the song goes on.
  }
}

}  // namespace

bool ensureMidiIn() {
  if (!midiPorts.midiIn)
    midiPorts.midiIn = createOnFirstWorkingApi<RtMidiIn>(inputClientName, inputQueueLimit);
  return midiPorts.midiIn != nullptr;
}

std::vector<std::string> listMidiInputPorts() {
  const QuietStandardError quiet;
  std::vector<std::string> names;
  if (!ensureMidiIn()) return names;
  try {
    const unsigned count = midiPorts.midiIn->getPortCount();
    for (unsigned n = 0; n < count; ++n) names.push_back(midiPorts.midiIn->getPortName(n));
  } catch (const std::exception&) {
    // The names read so far stand.
  }
  return names;
}

bool openMidiInputPort(int index, std::string& reason) {
  const QuietStandardError quiet;
  if (!ensureMidiIn()) {
    reason = "no MIDI system";
    return false;
  }
  try {
    if (midiPorts.midiIn->isPortOpen()) midiPorts.midiIn->closePort();
    midiPorts.midiIn->openPort(static_cast<unsigned>(index), inputPortName);
    if (midiPorts.midiIn->isPortOpen()) return true;
    reason = "the port did not open";
  } catch (const std::exception& error) {
    reason = error.what();
  }
  return false;
}

bool pollMidiInput(std::vector<uint8_t>& message) {
  if (!midiPorts.midiIn) return false;
  try {
    message.clear();
    midiPorts.midiIn->getMessage(&message);
    return !message.empty();
  } catch (const std::exception&) {
    return false;
  }
}

// The audio thread counts the ports through the probe at every MIDI note (under the audio state
// lock), so the main thread takes the lock too before it creates or reads the probe.
void openMidiOutProbe() {
  AudioStateLock lock;
  if (midiPorts.midiOutProbe) return;
  midiPorts.midiOutProbe = createOnFirstWorkingApi<RtMidiOut>(outputClientName);
  if (midiPorts.midiOutProbe) midiPorts.outputApi = midiPorts.midiOutProbe->getCurrentApi();
}

std::vector<std::string> listMidiOutputPorts() {
  const QuietStandardError quiet;
  std::vector<std::string> names;
  AudioStateLock lock;
  openMidiOutProbe();
  if (!midiPorts.midiOutProbe) return names;
  try {
    const unsigned count = midiPorts.midiOutProbe->getPortCount();
    for (unsigned n = 0; n < count; ++n) names.push_back(midiPorts.midiOutProbe->getPortName(n));
  } catch (const std::exception&) {
  }
  return names;
}

void useRtMidi() {
  midiInput.driver.listPorts = listMidiInputPorts;
  midiInput.driver.openPort = openMidiInputPort;
  midiInput.driver.poll = pollMidiInput;
  midiInput.listOutputPortNames = listMidiOutputPorts;
  midiOutput.driver.portCount = outputPortCount;
  midiOutput.driver.openPort = openOutputPort;
  midiOutput.driver.closePort = closeOutputPort;
  midiOutput.driver.send = sendOutput;
}

void closeRtMidi() {
  AudioStateLock lock;
  midiInput.driver = MidiInputDriver{};
  midiInput.listOutputPortNames = nullptr;
  midiOutput.reset();
  midiOutput.driver = MidiOutputDriver{};
  for (auto& port : midiPorts.midiOutPorts)
    closeOutputPort(static_cast<int>(&port - midiPorts.midiOutPorts.data()));
  try {
    midiPorts.midiIn.reset();
    midiPorts.midiOutProbe.reset();
  } catch (const std::exception&) {
  }
  midiPorts.outputApi = RtMidi::UNSPECIFIED;
}
