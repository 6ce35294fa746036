/*
 * Decides on GPU compositing; forced software GL outweighs a render node.
 */
#include "shell/rendering_policy.h"

namespace tallyhold::shell {

bool use_accelerated_compositing(const RenderingFacts& facts) {
  return facts.gpu_render_node && !facts.software_gl_forced;
}

}  // namespace tallyhold::shell
