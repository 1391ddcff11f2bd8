// Texts and numbers: taking texts out of record fields, cutting, searching,
// comparing and laying them into fixed-width fields, and writing integers and
// floats as number texts. Every operation is a pure function of its arguments;
// a bad count, start or byte value ends the run with kIllegalFunctionCall.
#include "runtime/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostfs/conditions.h"

namespace kordelan {

const char kCrLf[] = "\r\n";

namespace {

constexpr int kFloatDigits = 7;  // significant digits of a float's number text

// The decimal digits of an unsigned magnitude, no leading zeros ("0" for 0).
std::string DecimalDigits(uint64_t magnitude) {
  char digits[20];  // 2^64 has 20 digits
  char* start = digits + sizeof digits;
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return std::string(start, digits + sizeof digits);
}

// A decimal number kept as digit values, least significant first, so that a
// float's exact value can be written out without any rounding on the way.
class DecimalNumber {
 public:
  explicit DecimalNumber(uint32_t value) {
    do {
      digits_.push_back(static_cast<unsigned char>(value % 10));
      value /= 10;
    } while (value != 0);
  }

  void MultiplyBy(unsigned factor) {
    unsigned carry = 0;
    for (unsigned char& digit : digits_) {
      unsigned product = digit * factor + carry;
      digit = static_cast<unsigned char>(product % 10);
      carry = product / 10;
    }
    for (; carry != 0; carry /= 10) {
      digits_.push_back(static_cast<unsigned char>(carry % 10));
    }
  }

  // Most significant digit first.
  std::string Text() const {
    std::string text;
    for (auto it = digits_.rbegin(); it != digits_.rend(); ++it) {
      text.push_back(static_cast<char>('0' + *it));
    }
    return text;
  }

 private:
  std::vector<unsigned char> digits_;
};

// The exact value of a finite, non-zero float magnitude as `digits` times ten
// to the power `exponent`. A float is an integer mantissa times a power of
// two; m * 2^-p is m * 5^p / 10^p, so every float has a finite expansion.
void ExactDecimal(float magnitude, std::string& digits, int& exponent) {
  int binary_exponent = 0;
  float fraction = std::frexp(magnitude, &binary_exponent);  // in [0.5, 1)
  // 24 bits hold every float mantissa, subnormals included.
  auto mantissa = static_cast<uint32_t>(std::ldexp(fraction, 24));
  binary_exponent -= 24;
  DecimalNumber value(mantissa);
  exponent = 0;
  for (; binary_exponent > 0; --binary_exponent) value.MultiplyBy(2);
  for (; binary_exponent < 0; ++binary_exponent) {
    value.MultiplyBy(5);
    --exponent;
  }
  digits = value.Text();
}

// Cuts `digits` to kFloatDigits significant digits, a dropped first digit of
// 5 or more rounding up, then drops trailing zeros; `exponent` follows so that
// digits * 10^exponent stays the (rounded) value.
void RoundDigits(std::string& digits, int& exponent) {
  if (digits.size() > static_cast<size_t>(kFloatDigits)) {
    bool round_up = digits[kFloatDigits] >= '5';
    exponent += static_cast<int>(digits.size()) - kFloatDigits;
    digits.resize(kFloatDigits);
    if (round_up) {
      int i = kFloatDigits - 1;
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // 9999999 rounded up: one digit more, which is a trailing zero below.
        digits.insert(digits.begin(), '1');
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
}

}  // namespace

std::string FieldAsText(const unsigned char* field, size_t width) {
  if (width == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(field), width);
}

std::string FieldText(const unsigned char* field, size_t width) {
  const void* end = width == 0 ? nullptr : std::memchr(field, '\0', width);
  if (end != nullptr) {
    return std::string(reinterpret_cast<const char*>(field),
                       static_cast<const unsigned char*>(end) - field);
  }
  // A field without NUL gives position 0, and so the count -1 that LeftPart
  // refuses: the run ends rather than take the whole field as its text.
  std::string bytes = FieldAsText(field, width);
  return LeftPart(bytes, FindText(bytes, std::string(1, '\0')) - 1);
}

int FindText(const std::string& s, const std::string& t) {
  if (s.empty()) return 0;
  size_t at = s.find(t);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

bool ContainsText(const std::string& s, const std::string& t) { return FindText(s, t) > 0; }

std::string LeftPart(const std::string& s, int count) {
  if (count < 0) RaiseUnrecoverable(kIllegalFunctionCall);
  return s.substr(0, static_cast<size_t>(count));
}

std::string RightPart(const std::string& s, int count) {
  if (count < 0) RaiseUnrecoverable(kIllegalFunctionCall);
  size_t n = std::min(s.size(), static_cast<size_t>(count));
  return s.substr(s.size() - n);
}

void OverwriteMiddle(std::string& d, int start, int count, const std::string& s) {
  if (start < 1 || static_cast<size_t>(start) > d.size() || count < 0) {
    RaiseUnrecoverable(kIllegalFunctionCall);
  }
  size_t from = static_cast<size_t>(start) - 1;
  size_t n = std::min({d.size() - from, static_cast<size_t>(count), s.size()});
  d.replace(from, n, s, 0, n);
}

std::string TrimLeft(const std::string& s) {
  size_t first = s.find_first_not_of(kBlank);
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::string TrimRight(const std::string& s) {
  size_t last = s.find_last_not_of(kBlank);
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string UpperText(const std::string& s) {
  std::string upper = s;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return upper;
}

std::string LowerText(const std::string& s) {
  std::string lower = s;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

std::string BlankText(int count) { return RepeatText(count, kBlank); }

std::string RepeatText(int count, int byte_value) {
  if (count < 0 || byte_value < 0 || byte_value > 255) {
    RaiseUnrecoverable(kIllegalFunctionCall);
  }
  return std::string(static_cast<size_t>(count), static_cast<char>(byte_value));
}

namespace {

// The parts from `first` to `last`, joined: a text over the limit ends the
// run, as a joined text of the board's does.
std::string JoinParts(const std::string_view* first, const std::string_view* last) {
  size_t length = 0;
  for (const std::string_view* part = first; part != last; ++part) length += part->size();
  if (length > kMaxTextLength) RaiseUnrecoverable(kIllegalFunctionCall);
  std::string text;
  text.reserve(length);
  for (const std::string_view* part = first; part != last; ++part) text.append(*part);
  return text;
}

}  // namespace

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
  static constexpr std::string_view kPlaceholder = "{}";
  std::vector<std::string_view> parts;
  parts.reserve(2 * values.size() + 1);
  const std::string_view* value = values.begin();
  for (size_t at = pattern.find(kPlaceholder); at != std::string_view::npos;
       at = pattern.find(kPlaceholder)) {
    parts.push_back(pattern.substr(0, at));
    if (value != values.end()) parts.push_back(*value++);
    pattern.remove_prefix(at + kPlaceholder.size());
  }
  parts.push_back(pattern);
  return JoinParts(parts.data(), parts.data() + parts.size());
}

std::string JoinText(std::initializer_list<std::string_view> parts) {
  return JoinParts(parts.begin(), parts.end());
}

std::string DigitsText(int64_t v) { return TrimLeft(IntegerText(v)); }

std::string GroupedDigitsText(int64_t v) {
  constexpr size_t kDigitGroup = 3;
  const std::string digits = DigitsText(v);
  const size_t first_digit = v < 0 ? 1 : 0;
  std::string text = digits.substr(0, first_digit);
  for (size_t at = first_digit; at < digits.size(); ++at) {
    const size_t left = digits.size() - at;  // digits from this one on
    if (at > first_digit && left % kDigitGroup == 0) text += ',';
    text += digits[at];
  }
  return text;
}

std::string LeftJustify(const std::string& s, size_t width) {
  std::string field = s.substr(0, width);
  field.append(width - field.size(), kBlank);
  return field;
}

std::string RightJustify(const std::string& s, size_t width) {
  // Too long a text is cut on the right, as LeftJustify cuts it.
  if (s.size() > width) return s.substr(0, width);
  return std::string(width - s.size(), kBlank) + s;
}

std::string IntegerText(int64_t v) {
  // Negating in unsigned arithmetic keeps the most negative value whole.
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string text(1, v < 0 ? '-' : kBlank);
  return text.append(DecimalDigits(magnitude));
}

std::string FloatText(float x) {
  std::string text(1, x < 0 ? '-' : kBlank);
  float magnitude = std::fabs(x);
  if (magnitude == 0) return text + "0";
  // The run converts only finite values; these keep their text recognisable.
  if (std::isnan(magnitude)) return text + "NAN";
  if (std::isinf(magnitude)) return text + "INF";

  std::string digits;
  int e = 0;
  ExactDecimal(magnitude, digits, e);
  RoundDigits(digits, e);
  int n = static_cast<int>(digits.size());
  int k = n + e;  // digits before the decimal point

  if (e >= -kFloatDigits && k <= kFloatDigits) {
    if (e >= 0) return text.append(digits).append(static_cast<size_t>(e), '0');
    if (k > 0)
      return text.append(digits, 0, static_cast<size_t>(k))
          .append(1, '.')
          .append(digits, static_cast<size_t>(k));
    return text.append(1, '.').append(static_cast<size_t>(-k), '0').append(digits);
  }
  text += digits[0];
  if (n > 1) text.append(1, '.').append(digits, 1);
  // A float's decimal exponent lies between -45 and +38: two digits hold it.
  int power = k - 1;
  std::string power_digits = DecimalDigits(static_cast<uint64_t>(std::abs(power)));
  text.append(1, 'E').append(1, power < 0 ? '-' : '+');
  if (power_digits.size() < 2) text.append(1, '0');
  return text.append(power_digits);
}

std::string PictureText(int v) {
  constexpr size_t kPictureWidth = 3;  // "###"
  std::string digits = IntegerText(v).substr(1);
  std::string sign = v < 0 ? "-" : "";
  size_t d = digits.size() + sign.size();
  if (d > kPictureWidth) return "%" + sign + digits;
  return std::string(kPictureWidth - d, kBlank) + sign + digits;
}

}  // namespace kordelan
