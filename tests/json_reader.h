// A strict reader of one JSON document (RFC 8259) for the tests of the JSON
// listing, through nlohmann-json: every value, escape and UTF-8 sequence is
// checked, and a member name given twice is refused, so that a document the
// program writes wrong is refused rather than read leniently.
#ifndef TESTS_JSON_READER_H_
#define TESTS_JSON_READER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kordelan::testing {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  bool integral = false;  // a number without fraction or exponent that fits int64_t
  int64_t integer = 0;
  double number = 0;
  std::string text;  // a string's UTF-8, its escapes resolved
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in document order

  // The member named `name` of an object, or nullptr.
  const JsonValue* Find(const std::string& name) const;
};

// The document `text` (UTF-8, surrounding white space allowed), or none with
// `*error` saying what is wrong and where: a duplicate member name counts as
// wrong too.
std::optional<JsonValue> ReadJson(const std::string& text, std::string* error);

}  // namespace kordelan::testing

#endif  // TESTS_JSON_READER_H_
