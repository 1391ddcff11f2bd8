// Little-endian numbers in byte buffers: the one way every file format of the
// board and of the program itself reads and writes its fixed-width fields.
#ifndef COMMON_CODING_H_
#define COMMON_CODING_H_

#include <cstdint>

namespace kordelan {

inline uint64_t ReadUint64(const unsigned char* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

inline void WriteUint64(unsigned char* p, uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace kordelan

#endif  // COMMON_CODING_H_
