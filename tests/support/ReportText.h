#pragma once
// The analysis report's text as two runs share it: the storage line names the
// memory the process took, which no two runs have alike.

#include <sstream>
#include <string>

namespace testing_support {

inline std::string withoutStorage(const std::string& text)
{
    std::istringstream lines(text);
    std::string out, line;
    while (std::getline(lines, line))
        if (line.find("Хранение:") == std::string::npos)
            out += line + "\n";
    return out;
}

} // namespace testing_support
