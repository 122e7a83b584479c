#pragma once

#include "capture_status.h"
#include "framebuffer_device.h"

// The device's steps of a capture, in their fixed order: open, read the
// fixed and the variable information, pan to the origin, map, and the depth
// check, which comes after the mapping. Stops at the first that fails and
// returns its status; capture_ok leaves the device mapped, its view ready
// for the writer. The tool, the floor program and the fuzzer all run these.
capture_status prepare_capture(framebuffer_device& device);
