#pragma once
// The room left on a destination's volume, read before each scheduled run, so that
// a user learns of a disk filling up before a run fails for it.
#include <windows.h>
#include <string>

const ULONGLONG kMegabyte = 1024 * 1024;

const ULONGLONG kGigabyte = 1024 * kMegabyte;

// Low enough for a notice in the report: less than twice what the last run wrote,
// or less than a gigabyte. A system drive is often fuller than a tenth, however
// small the backup, so the size of the volume says nothing.
bool SpaceIsLow(ULONGLONG available, ULONGLONG lastRunWritten);
// Short enough to tell a user who is not looking: less than the last run wrote.
bool SpaceIsShort(ULONGLONG available, ULONGLONG lastRunWritten);
// The notice of a destination short of space: "保存先の空き容量は残り N MB です".
std::string LowSpaceText(ULONGLONG available);
// The bytes free to us on the volume that holds path (which need not exist yet);
// false when they cannot be read.
bool VolumeSpace(const std::string& path, ULONGLONG& available);
