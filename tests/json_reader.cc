// The strict JSON reader: a recursive descent over the grammar of RFC 8259,
// with the UTF-8 of every string checked byte by byte.
#include "json_reader.h"

#include <cerrno>
#include <cstdlib>

namespace kordelan::testing {

namespace {

// Parses one JSON text by recursive descent and stops at the first byte that breaks the grammar.
// The whole descent shares one cursor, at_: Value picks a rule from the byte under it, Object and
// Array call Value again for what they hold, and a rule that succeeds leaves the cursor just past
// what it took. A rule that fails returns false, its callers pass that up, and Document turns the
// recorded reason and byte into the error text.
constexpr int kMostDepth = 64;

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  std::optional<JsonValue> Document(std::string* error) {
    JsonValue value;
    SkipBlanks();
    if (Value(&value, 0)) {
      SkipBlanks();
      if (at_ == text_.size()) return value;
      Fail("text after the document");
    }
    *error = error_ + " at byte " + std::to_string(failed_at_);
    return std::nullopt;
  }

 private:
  // Keeps the first reason together with the cursor's place at that moment. The result is false so
  // that a rule can record a failure and leave in one statement.
  bool Fail(const std::string& why) {
    if (error_.empty()) {
      error_ = why;
      failed_at_ = at_;
    }
    return false;
  }
  bool AtEnd() const { return at_ >= text_.size(); }
  // The end of the text reads as NUL, which starts no value, so an empty text falls through Value
  // to Number and is refused with "digit missing at byte 0". A real NUL byte looks the same here;
  // only AtEnd tells the two apart.
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }
  bool Literal(const char* word) {
    const std::string expected = word;
    // The comparison is cut at the end of the text, so a document ending in "tru" is unequal and
    // nothing is read past the end.
    if (text_.compare(at_, expected.size(), expected) != 0) return Fail("no such literal");
    at_ += expected.size();
    return true;
  }

  bool Value(JsonValue* value, int depth) {
    // The outermost value has depth 0, so 65 arrays inside one another pass and a value inside the
    // 65th is refused. This bounds the recursion.
    if (depth > kMostDepth) return Fail("nested too deep");
    switch (Peek()) {
      case '{': return Object(value, depth);
      case '[': return Array(value, depth);
      case '"': value->kind = JsonValue::Kind::String; return String(&value->text);
      case 't':
        value->kind = JsonValue::Kind::Bool;
        value->boolean = true;
        return Literal("true");
      // boolean keeps its default of false, because the value passed in is a fresh one.
      case 'f': value->kind = JsonValue::Kind::Bool; return Literal("false");
      case 'n': value->kind = JsonValue::Kind::Null; return Literal("null");
      default: return Number(value);
    }
  }

  bool Object(JsonValue* value, int depth) {
    value->kind = JsonValue::Kind::Object;
    ++at_;
    SkipBlanks();
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      std::string name;
      if (Peek() != '"') return Fail("a member name must be a string");
      if (!String(&name)) return false;
      if (value->Find(name) != nullptr) return Fail("member '" + name + "' given twice");
      SkipBlanks();
      if (Peek() != ':') return Fail("':' missing");
      ++at_;
      SkipBlanks();
      JsonValue member;
      if (!Value(&member, depth + 1)) return false;
      value->members.emplace_back(std::move(name), std::move(member));
      SkipBlanks();
      if (Peek() == '}') {
        ++at_;
        return true;
      }
      if (Peek() != ',') return Fail("',' or '}' missing");
      ++at_;
      // The loop now demands another name, so {"a":1,} fails at the closing brace.
      SkipBlanks();
    }
  }

  bool Array(JsonValue* value, int depth) {
    value->kind = JsonValue::Kind::Array;
    ++at_;
    SkipBlanks();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      JsonValue item;
      if (!Value(&item, depth + 1)) return false;
      value->items.push_back(std::move(item));
      SkipBlanks();
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      if (Peek() != ',') return Fail("',' or ']' missing");
      ++at_;
      SkipBlanks();
    }
  }

  bool Digits() {
    size_t start = at_;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > start || Fail("digit missing");
  }

  bool Number(JsonValue* value) {
    value->kind = JsonValue::Kind::Number;
    size_t start = at_;
    if (Peek() == '-') ++at_;
    if (Peek() == '0') {
      ++at_;
      if (Peek() >= '0' && Peek() <= '9') return Fail("leading zero");
    } else if (!Digits()) {
      return false;
    }
    bool integral = true;
    if (Peek() == '.') {
      ++at_;
      integral = false;
      if (!Digits()) return false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      integral = false;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digits()) return false;
    }
    const std::string digits = text_.substr(start, at_ - start);
    // strtod alone would also take forms such as 0x10 or inf, so it is given only the characters
    // matched above.
    value->number = std::strtod(digits.c_str(), nullptr);
    if (integral) {
      // strtoll reports overflow through errno but does not clear an older value. For
      // 9223372036854775808 it sets ERANGE, so integral stays false and only number is usable.
      errno = 0;
      value->integer = std::strtoll(digits.c_str(), nullptr, 10);
      value->integral = errno == 0;
    }
    return true;
  }

  bool Hex4(uint32_t* code) {
    *code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      char c = Peek();
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return Fail("bad \\u escape");
      *code = *code * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }

  // Expects a code up to 0x10FFFF that is no surrogate, which Escape has made sure of. 0xE9
  // becomes the bytes C3 A9.
  static void AppendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  bool Escape(std::string* out) {
    char c = Peek();
    ++at_;
    switch (c) {
      case '"': out->push_back('"'); return true;
      case '\\': out->push_back('\\'); return true;
      case '/': out->push_back('/'); return true;
      case 'b': out->push_back('\b'); return true;
      case 'f': out->push_back('\f'); return true;
      case 'n': out->push_back('\n'); return true;
      case 'r': out->push_back('\r'); return true;
      case 't': out->push_back('\t'); return true;
      case 'u': break;
      // Steps back so that the error names the byte after the backslash, and so that the cursor
      // does not pass the end when the text stops there.
      default: --at_; return Fail("bad escape");
    }
    uint32_t code = 0;
    if (!Hex4(&code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return Fail("lone low surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      uint32_t low = 0;
      if (text_.compare(at_, 2, "\\u") != 0) return Fail("lone high surrogate");
      at_ += 2;
      if (!Hex4(&low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Fail("bad low surrogate");
      // Each surrogate carries ten bits. D83D with DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(code, out);
    return true;
  }

  // One UTF-8 character of a string, checked as RFC 3629 asks.
  bool Utf8Character(std::string* out) {
    const auto lead = static_cast<unsigned char>(Peek());
    // C0 and C1 could only start overlong forms, F5 and above would exceed 0x10FFFF, and 80 to BF
    // are continuation bytes, so none of them may lead.
    int more = lead < 0x80                    ? 0
               : lead >= 0xC2 && lead <= 0xDF ? 1
               : lead >= 0xE0 && lead <= 0xEF ? 2
               : lead >= 0xF0 && lead <= 0xF4 ? 3
                                              : -1;
    if (more < 0) return Fail("bad UTF-8 lead byte");
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three more
    // bytes.
    uint32_t code = more == 0 ? lead : lead & (0x3F >> more);
    size_t start = at_++;
    for (int i = 0; i < more; ++i, ++at_) {
      const auto next = static_cast<unsigned char>(Peek());
      if (AtEnd() || (next & 0xC0) != 0x80) return Fail("bad UTF-8 continuation");
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Catches what the byte patterns let through: E0 80 80 is an overlong 0, ED A0 80 is the
    // surrogate D800 and F4 90 80 80 is 0x110000.
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return Fail("bad UTF-8 sequence");
    }
    out->append(text_, start, at_ - start);
    return true;
  }

  bool String(std::string* out) {
    ++at_;  // the opening quote
    for (;;) {
      // Has to come before the control byte test, since Peek gives 0 at the end and the wrong
      // reason would be reported.
      if (AtEnd()) return Fail("string not ended");
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return Fail("control byte in a string");
      if (c == '\\') {
        ++at_;
        if (!Escape(out)) return false;
      } else if (!Utf8Character(out)) {
        return false;
      }
    }
  }

  // A reference, not a copy: the text must outlive the Reader, as it does in ReadJson, whose
  // Reader lasts for one expression.
  const std::string& text_;
  size_t at_ = 0;
  std::string error_;
  size_t failed_at_ = 0;
};

}  // namespace

// The result points into members, so it is good only until that vector changes or goes away.
const JsonValue* JsonValue::Find(const std::string& name) const {
  for (const auto& member : members) {
    if (member.first == name) return &member.second;
  }
  return nullptr;
}

std::optional<JsonValue> ReadJson(const std::string& text, std::string* error) {
  // The error string is written only on failure and keeps its old content on success.
  return Reader(text).Document(error);
}

}  // namespace kordelan::testing
