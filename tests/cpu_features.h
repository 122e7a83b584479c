#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// What the CPU reports, read apart from the code under test: the kernel's
// list of its features in /proc/cpuinfo ("flags" on x86, which lists only
// those the kernel has enabled, vector state included; "Features" on ARM).
// Empty where the file cannot be read or has neither.
inline std::vector<std::string> reported_features()
{
    std::FILE* f = std::fopen("/proc/cpuinfo", "r");
    std::vector<std::string> features;
    if (f == nullptr)
        return features;
    char line[8192];
    while (features.empty() && std::fgets(line, sizeof line, f) != nullptr) {
        char* colon = std::strchr(line, ':');
        if ((std::strncmp(line, "flags", 5) != 0 && std::strncmp(line, "Features", 8) != 0) || colon == nullptr)
            continue;
        for (char* word = std::strtok(colon + 1, " \t\n"); word != nullptr; word = std::strtok(nullptr, " \t\n"))
            features.push_back(word);
    }
    std::fclose(f);
    return features;
}

inline bool reports(const std::vector<std::string>& features, const std::string& feature)
{
    return std::find(features.begin(), features.end(), feature) != features.end();
}

// 0 to count - 1: a suite's parameters, one for each routine or reader of
// the processor's list, which gives the tests their names.
inline std::vector<size_t> indices_below(size_t count)
{
    std::vector<size_t> indices;
    for (size_t i = 0; i < count; ++i)
        indices.push_back(i);
    return indices;
}
