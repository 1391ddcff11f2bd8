// Converting the board's code-page-437 texts to UTF-8 through iconv. One
// converter is opened for the process and kept; each run of bytes from 0x20
// up goes through it whole, and the bytes below 0x20 pass as they are.
#include "runtime/code_page.h"

#include <iconv.h>

#include <cerrno>

namespace kordelan {

namespace {

constexpr char kBoardCharset[] = "IBM437";
constexpr char kUtf8Charset[] = "UTF-8";
constexpr unsigned char kFirstShown = 0x20;      // bytes below stay as they are
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
// A code-page-437 byte becomes at most 3 bytes of UTF-8.
constexpr size_t kMostUtf8PerByte = 3;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The process's converter, opened at its first use; kNoConverter when the C
// library has none.
iconv_t Converter() {
  static const iconv_t converter = iconv_open(kUtf8Charset, kBoardCharset);
  return converter;
}

// Appends the UTF-8 of `count` bytes from `run` (each from 0x20 up).
void AppendConverted(const char* run, size_t count, std::string* out) {
  iconv_t converter = Converter();
  std::string buffer(count * kMostUtf8PerByte, '\0');
  char* in = const_cast<char*>(run);
  size_t in_left = count;
  char* to = buffer.data();
  size_t to_left = buffer.size();
  while (in_left > 0) {
    if (converter != kNoConverter &&
        iconv(converter, &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) {
      break;
    }
    // A refused byte: shown as U+FFFD, and the conversion goes on after it.
    out->append(buffer.data(), static_cast<size_t>(to - buffer.data()));
    out->append(kReplacement);
    to = buffer.data();
    to_left = buffer.size();
    ++in;
    --in_left;
    if (converter != kNoConverter) iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  out->append(buffer.data(), static_cast<size_t>(to - buffer.data()));
}

}  // namespace

bool CodePageConverterReady() { return Converter() != kNoConverter; }

std::string Utf8FromCp437(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= kFirstShown) ++end;
    if (end > start) AppendConverted(bytes.data() + start, end - start, &out);
    if (end < bytes.size()) out.push_back(bytes[end]);  // below 0x20: as it is
    start = end + 1;
  }
  return out;
}

}  // namespace kordelan
