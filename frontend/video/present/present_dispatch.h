// frontend/video/present/present_dispatch.h — the last step of the host
// frame: show the guest's displayed picture through the active renderer, or
// through the CPU scan-out and the SDL software present.
//
// present/ holds the picture's way to the screen and sixty-frame smoothing; it
// calls renderer_host/, pacing/, osd/, widescreen/ and netplay's frame glue.
#pragma once

// Presents this frame. reached is set when the frame got past the 24-bit
// hold and the netplay catch-up decision (the post-load probe's "reached").
void present_dispatch_frame(bool *reached);
