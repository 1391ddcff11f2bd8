// The exit statuses a run given any long option ends with; a run of
// DOS-style words only ends with 0 whatever happened.
#ifndef RUN_EXIT_STATUS_H_
#define RUN_EXIT_STATUS_H_

namespace kordelan {

struct RunState;

constexpr int kExitAllDone = 0;     // every area done, every entry finished
constexpr int kExitNotAllDone = 1;  // an area skipped, an entry kept, or an early end
constexpr int kExitNotStarted = 2;  // the run did not get as far as its work

// The status of a run given a long option: kExitAllDone when every chosen
// area was done (or the usage screen or the version was asked for),
// kExitNotAllDone when an area was skipped or a failure ended the run,
// kExitNotStarted when it stopped before its first area, which every refused
// option or value does.
int LongFaceStatus(const RunState& run);

}  // namespace kordelan

#endif  // RUN_EXIT_STATUS_H_
