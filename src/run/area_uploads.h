// One area's part in --add-orphans and --pack: the files it takes, the
// records made for them, and the lines that tell the sysop what was added,
// what was not and why, and what was dropped.
#ifndef RUN_AREA_UPLOADS_H_
#define RUN_AREA_UPLOADS_H_

#include <string>
#include <vector>

#include "maintenance/maintain_database.h"
#include "maintenance/orphan_uploads.h"
#include "run/run_state.h"

namespace kordelan {

// Chooses the current area's uploads among the files of its directory
// (none for an area without a path of its own, or one whose directory
// another area before it has), describing `threads` files at once: reads
// only, prints nothing.
UploadChoice ChooseAreaUploads(RunState& run, const AreaRecord& area, int threads);

// The records of `choice` in the order they go before the loaded ones:
// each is inserted first, so the last chosen comes first.
std::vector<FileRecord> RecordsToInsert(const UploadChoice& choice);

// The lines the area prints after its usual ones (CR LF each): the files
// not added and why, the descriptions not found, a pack that was refused,
// and "Added N, removed M."; in a dry run, only the first three.
std::string AreaUploadLines(const RunState& run, const UploadChoice& choice,
                            const MaintenancePlan& plan);

// What a dry run's area line says of the records it would add and drop.
std::string WouldAddNote(const MaintenanceChanges& changes);

// What the area's .ext and, on a WWIV 5 board, allow.dat are to take of
// the records `choice` adds and `plan` drops.
BoardFileChanges BoardFileChangesOf(RunState& run, const AreaRecord& area,
                                    const UploadChoice& choice, const MaintenancePlan& plan);

// The directory of the current area as the pack judges it.
PackedDirectory PackedDirectoryOf(RunState& run);

}  // namespace kordelan

#endif  // RUN_AREA_UPLOADS_H_
