// The state of one run, in one place: the host it talks to, the channel
// table, the text store, the options, the board's area list and the
// database being processed. Every procedure of the run takes it.
#ifndef RUN_RUN_STATE_H_
#define RUN_RUN_STATE_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "common/channel.h"
#include "common/host.h"
#include "common/host_names.h"
#include "common/text_store.h"

namespace kordelan {

enum class RunMode { AllAreas, SingleArea, AreaList };

// The values taken from the command text once.
struct RunOptions {
  bool help_requested = false;
  bool no_sort = false;
  bool no_size = false;
  bool report_requested = false;
  std::string report_path;
  bool area_option = false;
  std::string area_value;
  std::string list_path;
  RunMode run_mode = RunMode::AllAreas;
};

// Reads one environment variable; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string&)>;

struct RunState {
  RunState(Host* host, int working_directory_fd, int console_fd, Environment environment)
      : host(host),
        environment(std::move(environment)),
        names(host, working_directory_fd, this->environment),
        io(host, &names, &store, &trapped_error, console_fd) {}

  Host* host;
  Environment environment;
  int trapped_error = 0;
  TextStore store;
  HostNames names;
  Channels io;

  // Set once the run's unrecoverable message is shown: the run prints no
  // second one, not even for a failure while its channels are closed.
  bool final_message_printed = false;

  std::string command_text;
  RunOptions options;

  int console_channel = 0;
  int report_file = 0;
  int area_list_channel = 0;
  int database_channel = 0;

  std::string data_directory;
  std::vector<AreaRecord> area_table;
  int area_count = 0;

  std::string area_name;
  int area_index = 0;

  std::vector<FileRecord> file_table;
  int file_count = 0;
};

}  // namespace kordelan

#endif  // RUN_RUN_STATE_H_
