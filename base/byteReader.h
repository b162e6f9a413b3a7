// Bounds-checked reading of file images: every loader reads through this, never past its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A read past the end returns 0 and clears ok for good, so a loader may read a whole record and
// test ok once; the position never moves past size.
struct ByteReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool ok = true;
};

// Whether the image begins with magic; false for an image shorter than it.
inline bool startsWithMagic(const uint8_t* data, size_t size, std::string_view magic) {
  return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

inline ByteReader makeByteReader(const uint8_t* data, size_t size, size_t pos = 0) {
  ByteReader r{data, size, pos, pos <= size};
  if (!r.ok) r.pos = size;
  return r;
}

inline bool canRead(const ByteReader& r, size_t n) {
  return r.ok && n <= r.size - r.pos;
}

inline size_t bytesLeft(const ByteReader& r) {
  return r.ok ? r.size - r.pos : 0;
}

inline bool atEnd(const ByteReader& r) {
  return r.pos >= r.size;
}

inline uint8_t readU8(ByteReader& r) {
  if (!canRead(r, 1)) {
    r.ok = false;
    return 0;
  }
  return r.data[r.pos++];
}

inline uint16_t readU16le(ByteReader& r) {
  if (!canRead(r, 2)) {
    r.ok = false;
    return 0;
  }
  const auto value = static_cast<uint16_t>(r.data[r.pos] | r.data[r.pos + 1] << 8);
  r.pos += 2;
  return value;
}

inline bool skipBytes(ByteReader& r, size_t n) {
  if (!canRead(r, n)) {
    r.ok = false;
    return false;
  }
  r.pos += n;
  return true;
}

// Copies n bytes to out, or fails (out untouched) when fewer are left.
inline bool readBytes(ByteReader& r, void* out, size_t n) {
  if (!canRead(r, n)) {
    r.ok = false;
    return false;
  }
  for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(out)[i] = r.data[r.pos + i];
  r.pos += n;
  return true;
}
