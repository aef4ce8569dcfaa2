// Fuzz target: the "pfx 1" preset parser over arbitrary text, with the
// built-in loader and with a loader that accepts every argument as its own
// text (so files the fuzzer did not make are never read). A parsed chain
// must hold what its limits allow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "render/opengl/post/gl_pfx.h"

namespace {
char *accept_any(const char *arg, const char *, char *, int) { return strdup(arg); }

void check(const PostEffectChain &c, int ok) {
  if (!ok && c.pass_count != 0) __builtin_trap();
  if (c.pass_count < 0 || c.pass_count > kPfxMaxPasses) __builtin_trap();
  for (int i = 0; i < c.pass_count; ++i) {
    const PostEffectPass &p = c.passes[i];
    if (!p.shader || p.input_count > kPfxMaxInputs || p.uniform_count > kPfxMaxUniforms) __builtin_trap();
    if (!(p.scale > 0.0f && p.scale <= 4.0f) || p.name[kPfxNameBytes - 1]) __builtin_trap();
    if (p.blend && i + 1 != c.pass_count) __builtin_trap();
    for (int k = 0; k < p.input_count; ++k)
      if (p.inputs[k].source >= i || p.inputs[k].source < kPfxSrcHistory) __builtin_trap();
    for (int k = 0; k < p.uniform_count; ++k)
      if (p.uniforms[k].count < 1 || p.uniforms[k].count > 4) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  static PostEffectChain chain;
  char err[256];
  int ok = pfx_chain_parse(text.c_str(), "fuzz", nullptr, nullptr, &chain, err, sizeof err);
  check(chain, ok);
  if (std::strlen(err) >= sizeof err) __builtin_trap();
  pfx_chain_free(&chain);
  ok = pfx_chain_parse(text.c_str(), "fuzz", accept_any, nullptr, &chain, err, sizeof err);
  check(chain, ok);
  pfx_chain_free(&chain);
  return 0;
}
