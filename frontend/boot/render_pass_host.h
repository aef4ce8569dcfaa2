// frontend/boot/render_pass_host.h — registers the frontend's table for
// render passes (render/framegen/render_pass/render_pass.h).
#pragma once

void render_pass_host_install();
