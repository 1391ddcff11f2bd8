// Little-endian numbers in byte buffers: the one way every file format of the
// board and of the program itself reads and writes its fixed-width fields.
#ifndef RUNTIME_CODING_H_
#define RUNTIME_CODING_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace kordelan {

// On a little-endian host the bytes are the number's own: one load or store.
inline uint64_t ReadUint64(const unsigned char* p) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, sizeof value);
  } else {
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  }
  return value;
}

inline void WriteUint64(unsigned char* p, uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &value, sizeof value);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

}  // namespace kordelan

#endif  // RUNTIME_CODING_H_
