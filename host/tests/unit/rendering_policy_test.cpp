/*
 * Walks all four combinations of the two facts through the compositing choice: a render node is
 * needed, and forced software GL overrules it.
 */
#include "shell/rendering_policy.h"

#include <gtest/gtest.h>

namespace tallyhold::shell {
namespace {

TEST(RenderingPolicy, CompositesOnTheGpuOnlyWhenThereIsOne) {
  struct Case {
    RenderingFacts facts;
    bool composite;
  };
  for (const auto& [facts, composite] : {
           Case{{.gpu_render_node = true, .software_gl_forced = false}, true},
           Case{{.gpu_render_node = false, .software_gl_forced = false}, false},
           Case{{.gpu_render_node = true, .software_gl_forced = true}, false},
           Case{{.gpu_render_node = false, .software_gl_forced = true}, false},
       }) {
    // The facts go into the message because a failure in any row is reported at this same line.
    EXPECT_EQ(use_accelerated_compositing(facts), composite)
        << "render node " << facts.gpu_render_node << ", software forced "
        << facts.software_gl_forced;
  }
}

}  // namespace
}  // namespace tallyhold::shell
