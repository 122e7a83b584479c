// The manual page's EXIT STATUS section against the tool: every status it
// lists, and the message it gives for each, is what the built binary
// writes when it ends with that status. Together with the capture cases,
// which hold the binary to the tests' copy (tests/status_messages), a
// message changed in one of the three places fails.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "capture_cases.h"
#include "capture_harness.h"
#include "read_file.h"

namespace {

// roff's escapes that the messages can hold, as a reader sees them.
std::string unescaped(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-')
            ++i;
        plain += text[i];
    }
    return plain;
}

// Each status the section lists (.TP, then .B N), with its message: the
// first bold line after the number, or nothing before the next status.
std::map<int, std::string> man_page_statuses(const std::string& text)
{
    std::map<int, std::string> statuses;
    std::istringstream page(text);
    bool in_section = false, after_tp = false;
    int status = -1;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) {
            in_section = line == ".SH EXIT STATUS";
            continue;
        }
        if (!in_section)
            continue;
        if (after_tp && line.rfind(".B ", 0) == 0) {
            status = std::stoi(line.substr(3));
            statuses[status] = "";
        } else if (status > 0 && statuses[status].empty() && line.rfind(".B ", 0) == 0) {
            statuses[status] = unescaped(line.substr(3)) + "\n";
        }
        after_tp = line == ".TP";
    }
    return statuses;
}

// How the statuses a page lists differ from 0 and those of
// tests/status_messages, one a line; empty when they are the same.
std::string listing_problems(const std::map<int, std::string>& listed)
{
    std::string problems;
    if (listed.empty())
        return "no EXIT STATUS section\n";
    if (listed.find(0) == listed.end())
        problems += "status 0 is not listed\n";
    for (const auto& [status, message] : status_messages())
        if (listed.find(status) == listed.end())
            problems += "status " + std::to_string(status) + " is in tests/status_messages, not the page\n";
    for (const auto& [status, message] : listed)
        if (status != 0 && status_messages().find(status) == status_messages().end())
            problems += "status " + std::to_string(status) + " is on the page, not in tests/status_messages\n";
    if (listed.size() != status_messages().size() + 1)
        problems += "the page lists " + std::to_string(listed.size()) + " statuses, tests/status_messages " +
                    std::to_string(status_messages().size()) + " and 0\n";
    return problems;
}

TEST(man_page, lists_each_status_with_the_message_the_tool_writes)
{
    const std::map<int, std::string> listed = man_page_statuses(read_file(MAN_PAGE));
    ASSERT_EQ(listing_problems(listed), "") << MAN_PAGE;
    EXPECT_EQ(listed.begin()->first, 0);
    for (const auto& [status, message] : listed) {
        if (status == 0)
            continue;
        // The first case of the table that ends with this status and its message.
        const status_case* c = nullptr;
        for (const status_case& each : status_cases())
            if (each.status == status && each.err == says_its_message && c == nullptr)
                c = &each;
        ASSERT_NE(c, nullptr) << "no capture case ends with status " << status;
        const capture_result r = run_capture(c->setup);
        EXPECT_EQ(r.status, status) << c->name;
        EXPECT_EQ(r.err, message) << "status " << status << " (" << c->name << "): the binary's message, and the man page's";
    }
}

// The comparison refuses a page that has lost a status or gained one: a
// status the page leaves out would otherwise never be run.
TEST(man_page, a_page_with_other_statuses_is_refused)
{
    const std::string page = read_file(MAN_PAGE);
    const std::string six = ".TP\n.B 6\n";
    const size_t at = page.find(six);
    ASSERT_NE(at, std::string::npos) << "no status 6 in " << MAN_PAGE;
    const size_t next = page.find(".TP\n", at + six.size());
    ASSERT_NE(next, std::string::npos);
    struct {
        const char* name;
        std::string page;
        const char* problem;
    } const cases[] = {
        {"status_6_left_out", page.substr(0, at) + page.substr(next), "status 6 is in tests/status_messages, not the page\n"},
        {"status_9_added", page.substr(0, at) + ".TP\n.B 9\nMade up:\n.br\n.B Error: none.\n" + page.substr(at),
         "status 9 is on the page, not in tests/status_messages\n"},
    };
    for (const auto& c : cases) {
        const std::string problems = listing_problems(man_page_statuses(c.page));
        EXPECT_NE(problems.find(c.problem), std::string::npos) << c.name << ": " << problems;
    }
}

} // namespace
