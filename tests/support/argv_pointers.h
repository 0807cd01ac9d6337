#pragma once
// An argument or environment list as exec and posix_spawn take it: the
// words' own bytes, then a null pointer. The words must outlive it.
#include <string>
#include <vector>

inline std::vector<char*> ArgvPointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}
