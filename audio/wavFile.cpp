// WAV header layout, all little-endian:
//   0 "RIFF", 4 data + 36, 8 "WAVE", 12 "fmt ", 16 format size 16, 20 PCM 1, 22 channels 2,
//   24 frames per second, 28 bytes per second, 32 bytes per frame 4, 34 bits 16, 36 "data",
//   40 data size.
#include "audio/wavFile.h"

#include <cstring>

namespace {
void putU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void putU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
}  // namespace

std::array<uint8_t, wavHeaderSize> makeWavHeader(uint32_t framesPerSecond, uint32_t dataBytes) {
  std::array<uint8_t, wavHeaderSize> header{};
  uint8_t* h = header.data();
  std::memcpy(h + 0, "RIFF", 4);
  putU32(h + 4, dataBytes + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  putU32(h + 16, 16);
  putU16(h + 20, 1);
  putU16(h + 22, 2);
  putU32(h + 24, framesPerSecond);
  putU32(h + 28, framesPerSecond * wavBytesPerFrame);
  putU16(h + 32, static_cast<uint16_t>(wavBytesPerFrame));
  putU16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  putU32(h + 40, dataBytes);
  return header;
}
