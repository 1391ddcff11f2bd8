// Tests of the host error table: each host error gives its condition at an
// open, a create and a transfer, and an error the table leaves to the open's
// mode gives that mode's condition.
#include "hostfs/conditions.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace kordelan {
namespace {

constexpr int kReadFallback = kFileNotFound;
constexpr int kWriteFallback = kTooManyFiles;
constexpr int kReadWriteFallback = kPathFileAccessError;

TEST(HostErrorTableTest, EachHostErrorGivesItsConditionWhereverItIsMet) {
  // Every row of the table, and errors that have none (EMFILE, EINVAL, EINTR).
  struct {
    const char* name;
    int error;
    int open_read;  // opening with each mode's fallback
    int open_write;
    int open_read_write;
    int create_write;  // creating with each mode's fallback
    int create_read_write;
    int transfer;
  } cases[] = {
      {"ENOENT", ENOENT, 76, 76, 76, 76, 76, 57},   {"ENOTDIR", ENOTDIR, 76, 76, 76, 76, 76, 57},
      {"ELOOP", ELOOP, 76, 76, 76, 76, 76, 57},     {"EISDIR", EISDIR, 75, 75, 75, 75, 75, 57},
      {"ENXIO", ENXIO, 75, 75, 75, 75, 75, 57},     {"ENODEV", ENODEV, 75, 75, 75, 75, 75, 57},
      {"EACCES", EACCES, 75, 75, 75, 75, 75, 75},   {"EPERM", EPERM, 75, 75, 75, 75, 75, 75},
      {"EBADF", EBADF, 53, 67, 75, 67, 75, 75},     {"EROFS", EROFS, 70, 70, 70, 70, 70, 70},
      {"ETXTBSY", ETXTBSY, 70, 70, 70, 70, 70, 70}, {"EBUSY", EBUSY, 70, 70, 70, 70, 70, 70},
      {"EAGAIN", EAGAIN, 70, 70, 70, 70, 70, 70},   {"ENOSPC", ENOSPC, 53, 67, 75, 67, 67, 61},
      {"EDQUOT", EDQUOT, 53, 67, 75, 67, 67, 61},   {"EFBIG", EFBIG, 53, 67, 75, 67, 75, 61},
      {"EIO", EIO, 57, 57, 57, 57, 57, 57},         {"ENOMEM", ENOMEM, 7, 7, 7, 7, 7, 7},
      {"EMFILE", EMFILE, 53, 67, 75, 67, 75, 57},   {"EINVAL", EINVAL, 53, 67, 75, 67, 75, 57},
      {"EINTR", EINTR, 53, 67, 75, 67, 75, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConditionForHostError(c.error, HostStep::Open, kReadFallback), c.open_read) << c.name;
    EXPECT_EQ(ConditionForHostError(c.error, HostStep::Open, kWriteFallback), c.open_write)
        << c.name;
    EXPECT_EQ(ConditionForHostError(c.error, HostStep::Open, kReadWriteFallback), c.open_read_write)
        << c.name;
    EXPECT_EQ(ConditionForHostError(c.error, HostStep::Create, kWriteFallback), c.create_write)
        << c.name;
    EXPECT_EQ(ConditionForHostError(c.error, HostStep::Create, kReadWriteFallback),
              c.create_read_write)
        << c.name;
    EXPECT_EQ(ConditionForHostError(c.error, HostStep::Transfer), c.transfer) << c.name;
  }
}

}  // namespace
}  // namespace kordelan
