#pragma once

namespace tallyhold::shell {

// What the machine offers for drawing web pages.
struct RenderingFacts {
  bool gpu_render_node = false;     // a DRM render node (/dev/dri/renderD*) exists
  bool software_gl_forced = false;  // LIBGL_ALWAYS_SOFTWARE is set (and not "0")
};

// Whether web views composite their layers on the GPU. With a GPU that keeps
// scrolling smooth. Without one, OpenGL falls back to a software renderer:
// compositing then costs the web process about 140 MB and half a second of
// start-up and draws no faster, so pages are painted directly instead.
bool use_accelerated_compositing(const RenderingFacts& facts);

}  // namespace tallyhold::shell
