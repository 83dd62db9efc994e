#pragma once
// The check at the end of a scheduled run: a share of each copy read back and
// compared with its source (engine/CopyCheck.h), from where the check of its listed
// folder stopped at the run before. The profile keeps those places.
#include "engine/CopyCheck.h"
#include <string>
#include <vector>

class RunReport;

// The copies of one run, each with the listed folder whose place it keeps (the first
// of the listed folders that share the copy).
struct RunCopies {
    std::vector<std::string> listed;
    std::vector<WalkedCopy> copies;  // a copy the run never walked has no copy folder
};

// Checks the run's copies, with one budget of bytes for all of them. The copies a
// check on demand found (runs/FoundCopies.h) that the run holds are read first, and
// dropped from that list. A damaged copy is replaced (its hash kept in its copy's
// hashes) and named in the report. A destination that goes out of reach ends the
// check of every copy, with one note.
// runFolder: the generation, or BackUpFDate for the dated method. The number of
// damaged copies found.
unsigned CheckRunCopies(RunCopies& run, const std::string& dataFolder, const std::string& runFolder, bool dated,
                        RunReport& report, int threads);
