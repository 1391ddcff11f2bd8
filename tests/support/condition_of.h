// The condition an operation ends the run with: how the tests observe a
// failure, whether it unwinds the run or is recorded in trapped_error.
#ifndef TESTS_SUPPORT_CONDITION_OF_H_
#define TESTS_SUPPORT_CONDITION_OF_H_

#include <functional>

namespace kordelan {

// Runs `operation` and gives the condition it ends the run with (RunEnded).
// When it returns instead: the condition it left in `*trapped_error`, which
// is cleared first, or kNoCondition when `trapped_error` is null.
int ConditionOf(const std::function<void()>& operation, int* trapped_error = nullptr);

}  // namespace kordelan

#endif  // TESTS_SUPPORT_CONDITION_OF_H_
