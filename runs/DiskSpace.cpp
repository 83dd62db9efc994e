/*
 * Reads a volume's free space and judges it against what the last run wrote.
 */
#include "runs/DiskSpace.h"
#include "platform/WideText.h"
#include "platform/Seams.h"

bool SpaceIsLow(ULONGLONG available, ULONGLONG lastRunWritten)
{
    // Halving cannot overflow as doubling lastRunWritten could; after 6 GB written, 11 GB free is
    // low and 12 GB is not.
    return available < kGigabyte || available / 2 < lastRunWritten;
}

bool SpaceIsShort(ULONGLONG available, ULONGLONG lastRunWritten)
{
    return available < lastRunWritten;
}

std::string LowSpaceText(ULONGLONG available)
{
    return "保存先の空き容量は残り " + std::to_string(available / kMegabyte) + " MB です";
}

bool VolumeSpace(const std::string& path, ULONGLONG& available)
{
    wchar_t volume[MAX_PATH + 1];
    if (!::GetVolumePathNameW(Widen(path).c_str(), volume, MAX_PATH)) return false;
    ULARGE_INTEGER free, size;
    if (!DiskFreeSpace(volume, &free, &size)) return false;
    available = free.QuadPart;
    return true;
}
