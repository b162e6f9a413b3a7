// MIDI messages as text for test expectations: "90 3C 7F".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string hexBytes(const uint8_t* bytes, size_t size) {
  std::string text;
  char buffer[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%02X", i ? " " : "", bytes[i]);
    text += buffer;
  }
  return text;
}
