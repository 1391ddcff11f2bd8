// The description of a file added to an area: from the FILE_ID.DIZ (or
// DESC.SDI) at the top of its archive, else from its line in the area's
// FILES.BBS, else none. What keeps a DIZ from giving one is said in words.
#ifndef MAINTENANCE_DESCRIBE_UPLOAD_H_
#define MAINTENANCE_DESCRIBE_UPLOAD_H_

#include <string>

#include "boarddata/files_bbs.h"
#include "hostfs/host.h"
#include "maintenance/orphan_uploads.h"

namespace kordelan {

// Describes the file `host_name`, open for reading on `fd`, with `listing`
// the area's FILES.BBS (null when it has none). Reads only; may be called
// on several threads at once.
FileDescription DescribeUploadFile(Host& host, int fd, const std::string& host_name,
                                   const FilesBbs* listing);

}  // namespace kordelan

#endif  // MAINTENANCE_DESCRIBE_UPLOAD_H_
