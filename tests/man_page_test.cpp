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
std::map<int, std::string> man_page_statuses()
{
    std::map<int, std::string> statuses;
    std::istringstream page(read_file(MAN_PAGE));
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

TEST(man_page, lists_each_status_with_the_message_the_tool_writes)
{
    const std::map<int, std::string> listed = man_page_statuses();
    ASSERT_FALSE(listed.empty()) << "no EXIT STATUS section in " << MAN_PAGE;
    EXPECT_EQ(listed.begin()->first, 0);
    EXPECT_EQ(listed.size(), status_messages().size() + 1) << "the page and tests/status_messages list other statuses";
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

} // namespace
