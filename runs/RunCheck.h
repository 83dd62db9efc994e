#pragma once
// The check at the end of a scheduled run: copies read back and judged by the SHA-256
// the destination's catalog recorded when they were written. Each run reads a share of
// the distinct contents of every backup there (engine/CopyCheck.h), from where the
// check before stopped.
#include "engine/CopyCheck.h"
#include <string>
#include <vector>

class RunReport;

// The copies of one run.
struct RunCopies {
    std::vector<WalkedCopy> copies;  // a copy the run never walked has no copy folder
};

struct CheckTally {
    unsigned read = 0;           // copies judged
    unsigned damaged = 0;        // of them, found damaged
    unsigned sourceChanged = 0;  // good copies whose source changed under its size and time
    DWORD outOfReach = 0;        // the error that ended the check: the destination went away
};

// Checks what the destination at base holds, with one budget of bytes for the run, and
// first the copies a check on demand found (runs/FoundCopies.h) that the run holds,
// which are then dropped from that list. The run's own new files were hashed as they
// were written and are not read. A damaged copy is named in the report with the backups
// that share it; where its source still has the recorded hash it is replaced by a new
// file (its hash kept in its copy's hashes), in the run's copies now, in another
// generation by the run into it (through the found copies); else its content is marked
// damaged in the catalog. A good copy whose source has other bytes under the same size
// and time is kept, and the source named. A destination that goes out of reach ends the
// check, with one note. runFolder: the generation, or BackUpFDate for the dated method.
// place: the catalog's row of the last content the check before read (0: none), moved
// on to this one's.
CheckTally CheckRunCopies(RunCopies& run, const std::string& base, const std::string& dataFolder,
                          const std::string& runFolder, bool dated, RunReport& report, int threads,
                          long long& place);
