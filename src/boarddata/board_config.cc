// config.json read whole through the host seam and parsed as JSON; only the
// members the run needs are taken, and a missing datadir is a refusal, not a
// guess.
#include "boarddata/board_config.h"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "boarddata/json_member.h"

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr int64_t kConfigLimit = 1 << 20;  // a config.json is a few KiB
constexpr char kConfigObject[] = "config";
constexpr char kDataDirectory[] = "datadir";
constexpr char kSystemName[] = "systemname";
constexpr char kSysopName[] = "sysopname";

// The host's error for a config.json that cannot be read, in plain words.
std::string ReadCause(int host_error) {
  switch (host_error) {
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "is a directory";
    default: return std::strerror(host_error);
  }
}

}  // namespace

std::string BoardRootPrefix(const std::string& board_root) {
  return !board_root.empty() && board_root.back() == '/' ? board_root : board_root + "/";
}

bool ReadBoardConfig(RunContext& run, const std::string& board_root, BoardConfig* config,
                     std::string* cause) {
  const std::string root = BoardRootPrefix(board_root);
  OpenedFile opened;
  if (Failure failure =
          run.names.OpenHostFile(root + kBoardConfigFile, OpenPurpose::Read, &opened)) {
    *cause = failure.host_error != 0 ? ReadCause(failure.host_error) : "not a regular file";
    return false;
  }
  std::string bytes;
  int error = 0;
  if (opened.length > kConfigLimit) {
    error = EFBIG;
  } else {
    bytes.resize(static_cast<size_t>(opened.length));
    size_t have = 0;
    error = ReadAllAt(*run.host, opened.fd, bytes.data(), bytes.size(), 0, &have);
    bytes.resize(have);
  }
  run.host->Close(opened.fd);  // only read: its close result tells nothing
  if (error != 0) {
    *cause = ReadCause(error);
    return false;
  }
  const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    *cause = "not JSON";
    return false;
  }
  auto object = document.is_object() ? document.find(kConfigObject) : document.end();
  if (object == document.end() || !object->is_object() ||
      TextMember(*object, kDataDirectory).empty()) {
    *cause = "no config.datadir";
    return false;
  }
  const std::string data_directory = TextMember(*object, kDataDirectory);
  config->data_directory = data_directory[0] == '/' ? data_directory : root + data_directory;
  config->system_name = TextMember(*object, kSystemName);
  config->sysop_name = TextMember(*object, kSysopName);
  return true;
}

}  // namespace kordelan
