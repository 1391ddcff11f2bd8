// The variables of a run as a test gives them: a map from name to value,
// turned into the lookup a run asks its environment through.
#ifndef TESTS_SUPPORT_ENVIRONMENT_H_
#define TESTS_SUPPORT_ENVIRONMENT_H_

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kordelan {

// A lookup that gives the value of each name in `variables` (an empty value
// included) and nothing for any other name. It holds its own copy.
std::function<std::optional<std::string>(const std::string&)> MakeEnvironment(
    std::map<std::string, std::string> variables);

}  // namespace kordelan

#endif  // TESTS_SUPPORT_ENVIRONMENT_H_
