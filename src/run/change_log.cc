// Writing the change log: each line built whole with nlohmann-json, each
// area's lines written at the log's end in one write and flushed with
// fdatasync before the run goes on to the next area.
#include "run/change_log.h"

#include <nlohmann/json.hpp>

#include "hostfs/host_transfer.h"
#include "runtime/code_page.h"

namespace kordelan {

namespace {

constexpr char kLineEnd = '\n';

using Json = nlohmann::ordered_json;

// A record's text as the log holds it.
Json LogText(const std::string& bytes) { return Utf8FromCp437(bytes); }

// The value of one side's member, or null for a side the record lacks.
template <typename Value>
Json SideValue(const std::optional<RecordState>& side, Value RecordState::*member) {
  if (!side) return nullptr;
  return (*side).*member;
}

Json SideText(const std::optional<RecordState>& side) {
  if (!side) return nullptr;
  return LogText(side->actual_date);
}

}  // namespace

std::string ChangeLogLine(const std::string& area_name, const RecordChange& change) {
  Json line;
  line["area"] = LogText(area_name);
  line["name"] = LogText(change.name);
  line["old_position"] = SideValue(change.before, &RecordState::position);
  line["new_position"] = SideValue(change.after, &RecordState::position);
  line["old_size"] = SideValue(change.before, &RecordState::size);
  line["new_size"] = SideValue(change.after, &RecordState::size);
  line["old_actual_date"] = SideText(change.before);
  line["new_actual_date"] = SideText(change.after);
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Failure OpenChangeLog(RunContext& run, const std::string& host_path, ChangeLog* log) {
  OpenedFile opened;
  if (Failure failure = run.names.OpenHostFile(host_path, OpenPurpose::Write, &opened)) {
    return failure;
  }
  log->fd = opened.fd;
  log->end = opened.length;
  log->path = host_path;
  return {};
}

void AppendChanges(RunContext& run, ChangeLog& log, const std::string& area_name,
                   const std::vector<RecordChange>& changes) {
  if (log.fd < 0 || changes.empty()) return;
  std::string lines;
  for (const RecordChange& change : changes) lines += ChangeLogLine(area_name, change) + kLineEnd;
  if (int error = WriteAllAt(*run.host, log.fd, lines.data(), lines.size(), log.end)) {
    RaiseUnrecoverable(WithPath(HostFailure(error, HostStep::Transfer, "write"), log.path));
  }
  log.end += static_cast<int64_t>(lines.size());
  if (int result = RetryInterrupted([&] { return run.host->FDataSync(log.fd); }); result < 0) {
    RaiseUnrecoverable(WithPath(HostFailure(-result, HostStep::Transfer, "fdatasync"), log.path));
  }
}

Failure CloseChangeLog(RunContext& run, ChangeLog& log) {
  if (log.fd < 0) return {};
  const int result = run.host->Close(log.fd);
  log.fd = -1;
  if (result < 0) return WithPath(HostFailure(-result, HostStep::Transfer, "close"), log.path);
  return {};
}

}  // namespace kordelan
