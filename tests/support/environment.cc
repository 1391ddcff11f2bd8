// A run's environment made from a test's map of variables, so that no test
// and no fuzz target writes its own lookup.
#include "support/environment.h"

#include <utility>

namespace kordelan {

std::function<std::optional<std::string>(const std::string&)> MakeEnvironment(
    std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace kordelan
