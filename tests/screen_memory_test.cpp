#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "read_file.h"
#include "screen_memory.h"
#include "screen_memory_name.h"

// The drivers' table in src/screen_memory.cpp against the one in
// doc/performance.md, which gives the kernel's reason for each row: a row
// added, dropped or changed in one alone fails here. Each id of the doc's
// table is a word in backticks in its first column (a pattern such as
// `<driver>drmfb` is none), read as its last column says.

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The doc's ids with the memory of their row; false, with the reason in
// `problem`, where the table is missing or a row says something unknown.
bool documented_drivers(const std::string& doc, std::map<std::string, screen_memory>& ids, std::string& problem)
{
    const size_t header = doc.find("\n| driver (`fix.id`) |");
    if (header == std::string::npos) {
        problem = "no table of drivers in " PERFORMANCE_MD;
        return false;
    }
    std::istringstream lines(doc.substr(header + 1));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line); // |---|...
    while (std::getline(lines, line) && line.rfind("|", 0) == 0) {
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(trimmed(cell));
        const std::string& first = cells.front();
        const std::string& reads = cells.back();
        screen_memory memory;
        if (reads == "streaming loads" || reads == "(streaming loads)")
            memory = screen_memory::write_combining;
        else if (reads == "widest aligned loads")
            memory = screen_memory::uncached;
        else if (reads == "portable path")
            memory = screen_memory::cached;
        else {
            problem = "a row read with \"" + reads + "\", which is no memory: " + line;
            return false;
        }
        for (size_t open = first.find('`'); open != std::string::npos; open = first.find('`', open + 1)) {
            const size_t close = first.find('`', open + 1);
            const std::string id = first.substr(open + 1, close - open - 1);
            if (id.find('<') == std::string::npos)
                ids[id] = memory;
            open = close;
        }
    }
    if (ids.empty()) {
        problem = "no ids in the table of drivers";
        return false;
    }
    return true;
}

TEST(screen_memory_table, agrees_with_the_kernels_reasons_in_the_doc)
{
    std::map<std::string, screen_memory> documented;
    std::string problem;
    ASSERT_TRUE(documented_drivers(read_file(PERFORMANCE_MD), documented, problem)) << problem;
    const driver_memory_list known = known_drivers();
    for (size_t i = 0; i < known.count; ++i) {
        const driver_memory& d = known.drivers[i];
        const auto row = documented.find(d.id);
        if (row == documented.end())
            ADD_FAILURE() << "\"" << d.id << "\" is in src/screen_memory.cpp, not in doc/performance.md";
        else
            EXPECT_STREQ(screen_memory_name(d.memory), screen_memory_name(row->second)) << "\"" << d.id << "\": code, doc";
    }
    // And the other way, through the lookup the tool makes.
    for (const auto& [id, memory] : documented) {
        fb_fix_screeninfo fixed{};
        std::strncpy(fixed.id, id.c_str(), sizeof fixed.id - 1);
        EXPECT_STREQ(screen_memory_name(screen_memory_of(fixed)), screen_memory_name(memory)) << "\"" << id << "\": code, doc";
    }
}

} // namespace
