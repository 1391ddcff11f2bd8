// Running an operation under the test's eye: the one place the tests catch
// the end of a run and turn it back into its condition number.
#include "support/condition_of.h"

#include "hostfs/conditions.h"

namespace kordelan {

int ConditionOf(const std::function<void()>& operation, int* trapped_error) {
  if (trapped_error != nullptr) *trapped_error = kNoCondition;
  try {
    operation();
  } catch (const RunEnded& ended) {
    return ended.condition;
  }
  return trapped_error != nullptr ? *trapped_error : kNoCondition;
}

}  // namespace kordelan
