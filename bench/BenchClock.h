// The clock and the median the benches time their rounds with: the performance counter, in
// seconds or in milliseconds, and the middle figure of the rounds, which one slow round under
// a busy machine does not move.
#pragma once
#include <windows.h>
#include <algorithm>
#include <vector>

inline double Seconds()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

inline double Milliseconds()
{
    return Seconds() * 1000.0;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
