// The lines of a log or script file's text, split at '\n' (a last line without one counts
// too); with trimmed, each without the '\r' and spaces that end it. Header only, for the test
// programs and for the probe module and the audio library double, which link nothing of ours.
#pragma once
#include <string>
#include <vector>

inline std::vector<std::string> SplitLines(const std::string& text, bool trimmed = false)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (trimmed && !line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}
