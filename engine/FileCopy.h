#pragma once
// The doing of the copy engine: the files of a copy made, replaced and linked.
// The tree walk (TreeSync) decides what is done.
#include "engine/FileWorkers.h"
#include <windows.h>
#include <string>

class RunReport;

// Does the file jobs of one copy on the workers' threads, and tells the report. A
// file is written under a temporary name and put in place only when whole, so that a
// copy that fails leaves nothing at its place, or its earlier copy whole. Once the
// destination is full, no new data is written for the rest of the run (the report
// keeps that state): links are still made.
class FileCopier {
public:
    // recopy: the copy's files are replaced whatever they hold, since none is trusted.
    FileCopier(RunReport& report, bool recopy) : m_report(report), m_recopy(recopy) {}
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    // False when the file could not be done.
    bool Do(const FileJob& job);

private:
    enum class Linked { Yes, No, DeniedAtFirst };
    Linked Link(const FileJob& job);

    RunReport& m_report;
    bool m_recopy;
};
