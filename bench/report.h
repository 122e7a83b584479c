#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// What both benchmark programs print and decide with: timing arithmetic
// and the lines of a Targets block.
namespace {

double seconds(const timespec& a, const timespec& b)
{
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t low = static_cast<size_t>(at);
    const size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}

// False once any target is missed or any check fails.
bool all_ok = true;

// One line of a Targets block: at most `limit`, or at least it when
// `at_least` is set.
void target(const std::string& what, double value, double limit, bool at_least = false, const char* unit = "")
{
    const bool ok = at_least ? value >= limit : value <= limit;
    all_ok = all_ok && ok;
    std::printf("  %-64s %9.3f%s  (target %s %g%s)  %s\n", what.c_str(), value, unit, at_least ? ">=" : "<=", limit,
                unit, ok ? "ok" : "MISSED");
}

} // namespace
