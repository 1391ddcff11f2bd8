// The exit statuses a run given --keep-going or --recover ends with.
#ifndef RUN_EXIT_STATUS_H_
#define RUN_EXIT_STATUS_H_

namespace kordelan {

constexpr int kExitAllDone = 0;     // every area done, every entry finished
constexpr int kExitNotAllDone = 1;  // an area skipped, an entry kept, or an early end
constexpr int kExitNotStarted = 2;  // the run did not get as far as its work

}  // namespace kordelan

#endif  // RUN_EXIT_STATUS_H_
