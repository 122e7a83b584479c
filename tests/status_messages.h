#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

// The tests' copy of each failing status's message (tests/status_messages,
// whose path the build gives as STATUS_MESSAGES), with its newline.
inline const std::map<int, std::string>& status_messages()
{
    static const std::map<int, std::string> messages = [] {
        std::map<int, std::string> read;
        std::ifstream in(STATUS_MESSAGES);
        for (std::string line; std::getline(in, line);) {
            const size_t space = line.find(' ');
            if (line.empty() || line[0] == '#' || space == std::string::npos)
                continue;
            read[std::atoi(line.c_str())] = line.substr(space + 1) + "\n";
        }
        if (read.empty()) {
            std::fprintf(stderr, "no status messages in %s\n", STATUS_MESSAGES);
            std::abort();
        }
        return read;
    }();
    return messages;
}

// What a run that ends with `status` writes to standard error: nothing for
// 0, else its message.
inline std::string status_message(int status)
{
    if (status == 0)
        return "";
    const auto found = status_messages().find(status);
    if (found == status_messages().end()) {
        std::fprintf(stderr, "%s has no message for status %d\n", STATUS_MESSAGES, status);
        std::abort();
    }
    return found->second;
}
