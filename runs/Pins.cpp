/*
 * Keeps the pinned stamps of a dated root in one text file, read whole and written whole. To
 * change a pin, a caller reads the set, alters it and writes it all back.
 */
#include "runs/Pins.h"
#include "platform/StdioFile.h"
#include <vector>

namespace {

std::string PinsPath(const std::string& datedRoot) { return datedRoot + "\\" + kPinsFileName; }

}  // namespace

std::set<std::string> ReadPins(const std::string& datedRoot)
{
    std::set<std::string> pins;
    std::string bytes;
    // A file that cannot be read gives the same empty set as a missing one.
    if (!ReadFileBytes(PinsPath(datedRoot), bytes)) return pins;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that is no stamp (edited by hand) pins nothing.
        if (line.size() == 14 && line.find_first_not_of("0123456789") == std::string::npos) pins.insert(line);
        // Without a final newline this passes the size and ends the loop.
        at = end + 1;
    }
    return pins;
}

bool WritePins(const std::string& datedRoot, const std::set<std::string>& pins, unsigned long* error)
{
    return ReplaceTextFile(PinsPath(datedRoot), std::vector<std::string>(pins.begin(), pins.end()), error);
}
