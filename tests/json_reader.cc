// The JSON listing's documents read with nlohmann-json, strictly: the parser
// refuses anything RFC 8259 does not allow, and a duplicate member name is
// refused here too. Members keep their document order.
#include "json_reader.h"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace kordelan::testing {

namespace {

using Document = nlohmann::ordered_json;

// Sets the kind and only the fields that belong to it; the others keep their defaults. Arrays and
// objects call this again for each item or member, so the result is a full copy that does not
// depend on the parsed document.
JsonValue ValueOf(const Document& json) {
  JsonValue value;
  switch (json.type()) {
    case Document::value_t::null: value.kind = JsonValue::Kind::Null; break;
    case Document::value_t::boolean:
      value.kind = JsonValue::Kind::Bool;
      value.boolean = json.get<bool>();
      break;
    case Document::value_t::number_integer:
    case Document::value_t::number_unsigned:
      value.kind = JsonValue::Kind::Number;
      // The library counts unsigned numbers as integers too, so the range needs its own check:
      // 9223372036854775808 is one above INT64_MAX and is left with `integral` false and only
      // `number` set, while -5 is stored in both fields.
      value.integral = json.is_number_integer() &&
                       (json.is_number_unsigned() ? json.get<uint64_t>() <= INT64_MAX : true);
      if (value.integral) value.integer = json.get<int64_t>();
      value.number = json.get<double>();
      break;
    case Document::value_t::number_float:
      value.kind = JsonValue::Kind::Number;
      value.number = json.get<double>();
      break;
    case Document::value_t::string:
      value.kind = JsonValue::Kind::String;
      value.text = json.get<std::string>();
      break;
    case Document::value_t::array:
      value.kind = JsonValue::Kind::Array;
      for (const Document& item : json) value.items.push_back(ValueOf(item));
      break;
    case Document::value_t::object:
      value.kind = JsonValue::Kind::Object;
      for (auto member = json.begin(); member != json.end(); ++member) {
        value.members.emplace_back(member.key(), ValueOf(member.value()));
      }
      break;
    default: break;
  }
  return value;
}

}  // namespace

// The pointer leads into `members` and lasts only while they are unchanged. A value that is not an
// object has no members, so it gives nullptr.
const JsonValue* JsonValue::Find(const std::string& name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::optional<JsonValue> ReadJson(const std::string& text, std::string* error) {
  // Each open object's member names, to refuse a name given twice.
  std::vector<std::set<std::string>> names;
  std::string duplicate;
  // Duplicates are caught during the parse because the finished document holds each name once.
  // With one set for each open object, {"a":{"a":1}} passes and {"a":1,"a":2} is refused.
  auto watch = [&](int, Document::parse_event_t event, Document& parsed) {
    switch (event) {
      case Document::parse_event_t::object_start: names.emplace_back(); break;
      case Document::parse_event_t::object_end: names.pop_back(); break;
      case Document::parse_event_t::key:
        if (!names.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    return true;
  };
  try {
    Document document = Document::parse(text, watch);
    // Parsing goes on after a duplicate, so a syntax error further on is the one reported.
    if (!duplicate.empty()) {
      *error = "member '" + duplicate + "' given twice";
      return std::nullopt;
    }
    return ValueOf(document);
  } catch (const Document::parse_error& failure) {
    *error = failure.what();
    return std::nullopt;
  }
}

}  // namespace kordelan::testing
