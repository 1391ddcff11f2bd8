// A run of writes to one output channel that reaches the host in one write:
// the channel's full buffers are gathered from here until WriteOut, which
// writes them at once and raises what the write met. Left without WriteOut
// (a failure unwinding), what was gathered goes out at the channel's next
// write-out, at the latest when it is closed, as every buffer does.
#ifndef RUNTIME_GATHERED_WRITE_OUTS_H_
#define RUNTIME_GATHERED_WRITE_OUTS_H_

#include "runtime/channel.h"

namespace kordelan {

class GatheredWriteOuts {
 public:
  GatheredWriteOuts(Channels& io, int number) : io_(io), number_(number) {
    GatherWriteOuts(io_, number_);
  }
  ~GatheredWriteOuts() {
    if (!written_) StopGathering(io_, number_);
  }
  GatheredWriteOuts(const GatheredWriteOuts&) = delete;
  GatheredWriteOuts& operator=(const GatheredWriteOuts&) = delete;

  void WriteOut() {
    written_ = true;
    WriteOutGathered(io_, number_);
  }

 private:
  Channels& io_;
  int number_;
  bool written_ = false;
};

}  // namespace kordelan

#endif  // RUNTIME_GATHERED_WRITE_OUTS_H_
