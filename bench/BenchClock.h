#pragma once
// What every bench executable measures with: seconds of wall time, and a path made
// long once as the engine takes it.
#include "files/WidePath.h"
#include <windows.h>
#include <string>

class Clock {
public:
    Clock()
    {
        ::QueryPerformanceFrequency(&m_frequency);
        ::QueryPerformanceCounter(&m_start);
    }
    double Seconds() const
    {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - m_start.QuadPart) / m_frequency.QuadPart;
    }

private:
    LARGE_INTEGER m_frequency, m_start;
};

inline std::wstring Long(const char* path)
{
    std::wstring result;
    return LongPath(Widen(path), result) ? result : Widen(path);
}
