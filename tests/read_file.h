#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The whole content of a file, empty when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
