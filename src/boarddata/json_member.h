// The members of a WWIV 5 board's JSON files that the run reads.
#ifndef BOARDDATA_JSON_MEMBER_H_
#define BOARDDATA_JSON_MEMBER_H_

#include <string>

#include <nlohmann/json.hpp>

namespace kordelan {

// The text member `name` of `object`, or "" when it has none or it is no text.
inline std::string TextMember(const nlohmann::json& object, const char* name) {
  auto member = object.find(name);
  return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

}  // namespace kordelan

#endif  // BOARDDATA_JSON_MEMBER_H_
