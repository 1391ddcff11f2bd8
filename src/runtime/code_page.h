// Code page 437, the board's character set, as UTF-8: the C library's IBM437
// converter does the mapping, so that no table of characters lives here.
#ifndef RUNTIME_CODE_PAGE_H_
#define RUNTIME_CODE_PAGE_H_

#include <string>

namespace kordelan {

// True iff the C library can convert from IBM437 to UTF-8 (glibc ships the
// converter with libc itself).
bool CodePageConverterReady();

// `bytes` read as code page 437, in UTF-8: each byte from 0x20 up becomes the
// character the C library's IBM437 converter gives it (0x7F stays U+007F, as
// in that converter); bytes below 0x20 are kept as they are. A byte the
// converter refuses, which a ready converter never does, becomes U+FFFD.
std::string Utf8FromCp437(const std::string& bytes);

}  // namespace kordelan

#endif  // RUNTIME_CODE_PAGE_H_
