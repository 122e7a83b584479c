#pragma once

// The process exit status of a capture: which step ended the run.
enum capture_status {
    capture_ok = 0,
    capture_open_failed = 1,
    capture_fixed_info_failed = 2,
    capture_variable_info_failed = 3,
    capture_map_failed = 4,
    capture_not_32_bit = 5,
    capture_write_failed = 6,
    capture_stdout_is_terminal = 7,
};
