#pragma once

#include <string>
#include <vector>

// The array of pointers execve takes for an argument or environment list:
// each word's characters, then a null. The words must outlive it.
inline std::vector<char*> exec_words(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}
