// Finding and reading an area's extended descriptions on the host: the file
// `<area>.ext` in the data directory, named by the area's file name as the
// area list (DIRS.DAT, or dirs.json under --board) spells it.
#ifndef BOARDDATA_AREA_EXTENDED_DESCRIPTIONS_H_
#define BOARDDATA_AREA_EXTENDED_DESCRIPTIONS_H_

#include <string>

#include "boarddata/board_paths.h"
#include "boarddata/board_records.h"
#include "boarddata/extended_descriptions.h"
#include "runtime/run_context.h"

namespace kordelan {

// The name of the area's extended descriptions as the board spells it: its
// file name as `area` holds it, then ".ext" ("sysop.ext", "GENERAL.ext").
std::string ExtendedDescriptionsFileName(const AreaRecord& area);

// The area's extended descriptions, read whole (up to 32 MiB) from the data
// directory of `board`: the file of that very name first, as WWIV 5 opens it
// on a case-sensitive host; when no file has it, the one the board's
// case-blind lookup finds, as a DOS board's. None when there is no such file
// or the area's name is none the board's names allow. Reads only and takes
// no lock; a file that is there but cannot be read (or is no regular file)
// ends the run through the trap with its condition.
ExtendedDescriptions ReadAreaExtendedDescriptions(RunContext& run, const BoardData& board,
                                                  const AreaRecord& area);

}  // namespace kordelan

#endif  // BOARDDATA_AREA_EXTENDED_DESCRIPTIONS_H_
