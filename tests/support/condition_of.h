// The condition an operation ends the run with: how the tests observe a
// failure, whether it unwinds the run or is tolerated and returned.
#ifndef TESTS_SUPPORT_CONDITION_OF_H_
#define TESTS_SUPPORT_CONDITION_OF_H_

#include <ostream>
#include <type_traits>

#include "hostfs/conditions.h"

namespace kordelan {

// Runs `operation` and gives the condition it ends the run with (RunEnded).
// When it returns instead: what it returns, for an operation that returns
// the tolerated condition it met (an int), else kNoCondition.
template <typename Operation>
int ConditionOf(Operation&& operation) {
  try {
    if constexpr (std::is_same_v<decltype(operation()), int>) {
      return operation();
    } else {
      operation();
    }
  } catch (const RunEnded& ended) {
    return ended.failure.condition;
  }
  return kNoCondition;
}

// The failure an operation ends the run with; none when it returns.
template <typename Operation>
Failure FailureOf(Operation&& operation) {
  try {
    operation();
  } catch (const RunEnded& ended) {
    return ended.failure;
  }
  return {};
}

// A failure compared with a condition, and shown, as the tests state them.
inline bool operator==(const Failure& failure, int condition) {
  return failure.condition == condition;
}
inline std::ostream& operator<<(std::ostream& out, const Failure& failure) {
  out << "condition " << failure.condition;
  if (failure.host_error != 0)
    out << " (" << failure.call << ", errno " << failure.host_error << ")";
  if (!failure.path.empty()) out << " on '" << failure.path << "'";
  return out;
}

}  // namespace kordelan

#endif  // TESTS_SUPPORT_CONDITION_OF_H_
