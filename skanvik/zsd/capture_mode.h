#pragma once

namespace zsd {

// G and H ask for every scan, M and N let the scanner stream; E adds intensities,
// H and N report several echoes per step.
enum CaptureMode : int {
    GD_Capture_mode = 1,
    GE_Capture_mode = 2,
    HD_Capture_mode = 3,
    HE_Capture_mode = 4,
    MD_Capture_mode = 5,
    ME_Capture_mode = 6,
    ND_Capture_mode = 7,
    NE_Capture_mode = 8,
};

} // namespace zsd
