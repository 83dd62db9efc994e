#pragma once
// The room left on a destination's volume, read before each scheduled run, so that
// a user learns of a disk filling up before a run fails for it.
#include <windows.h>
#include <string>

const ULONGLONG kMegabyte = 1024 * 1024;

// Low: less than a tenth of the volume free, or less than the last run wrote.
bool SpaceIsLow(ULONGLONG available, ULONGLONG total, ULONGLONG lastRunWritten);
// The notice of a destination short of space: "保存先の空き容量は残り N MB です".
std::string LowSpaceText(ULONGLONG available);
// The bytes free to us and the size of the volume that holds path (which need not
// exist yet); false when they cannot be read.
bool VolumeSpace(const std::string& path, ULONGLONG& available, ULONGLONG& total);
