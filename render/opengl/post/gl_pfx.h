/* render/opengl/post/gl_pfx.h — post-effect presets: the "pfx 1" text format
 * and its parser, the loaders that fetch a pass's shader text, and the
 * built-in presets (fxaa, fxaa_hq, bloom) with their four shaders.
 *
 * The parser touches no GL state: it runs on any thread and in the fuzz
 * target. A parsed chain owns its passes' shader texts until
 * pfx_chain_free (or the next parse into it). */
#ifndef QV_RENDER_OPENGL_POST_GL_PFX_H
#define QV_RENDER_OPENGL_POST_GL_PFX_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kPfxMaxPasses = 16,
  kPfxMaxInputs = 4,
  kPfxMaxUniforms = 8,
  kPfxNameBytes = 32,
  kPfxLoaderErrorBytes = 160,
  kPfxMaxFileBytes = 1048576,
};

/* Input sources other than an earlier pass (whose index is 0 or more). */
enum {
  kPfxSrcSource = -1,     /* the presented picture at full size */
  kPfxSrcMask = -2,       /* the bloom mask, window-sized */
  kPfxSrcSourceDown = -3, /* the picture scaled to the pass's output */
  kPfxSrcDepth = -4,      /* scene depth in console units, window-sized */
  kPfxSrcHistory = -5,    /* the pass's own output of the last real frame */
};

typedef struct PostEffectInput {
  char sampler[kPfxNameBytes];
  int source;
} PostEffectInput;

typedef struct PostEffectUniform {
  char name[kPfxNameBytes];
  int count; /* 1..4 */
  float v[4];
} PostEffectUniform;

typedef struct PostEffectPass {
  char name[kPfxNameBytes];
  char *shader;  /* owned fragment-shader body */
  float scale;   /* output size / presented rectangle; 1.0 for the last pass */
  int format;    /* 0 RGBA8, 1 RGBA16F */
  int filter;    /* 0 linear, 1 nearest */
  int generated; /* 0 run, 1 reuse the last real frame's output */
  int blend;     /* 0 replace, 1 screen (last pass only) */
  int input_count, uniform_count;
  PostEffectInput inputs[kPfxMaxInputs];
  PostEffectUniform uniforms[kPfxMaxUniforms];
} PostEffectPass;

typedef struct PostEffectChain {
  char name[kPfxNameBytes];
  int pass_count; /* 0 after any failed parse */
  int uses_mask, uses_depth;
  PostEffectPass passes[kPfxMaxPasses];
} PostEffectChain;

/* Returns a new NUL-terminated text (the chain owns it), or null after
 * writing one line of reason into err. folder may be null. */
typedef char *(*PostEffectShaderLoader)(const char *arg, const char *folder, char *err, int cap);

/* 1 on success; on failure the chain is empty and err holds the reason,
 * "line N: ..." for what a line said. A null loader takes built-in shaders
 * only. */
int pfx_chain_parse(const char *text, const char *name, PostEffectShaderLoader loader, const char *folder,
                    PostEffectChain *chain, char *err, int cap);
/* A preset file; its shader files are found beside it. */
int pfx_chain_load_file(const char *path, PostEffectChain *chain, char *err, int cap);
/* "bloom", "fxaa" or "fxaa_hq". */
int pfx_chain_builtin(const char *preset, PostEffectChain *chain, char *err, int cap);
void pfx_chain_free(PostEffectChain *chain);
/* The preset uniforms of that name set to count (1..4) values in every
 * pass; the number of uniforms changed. */
int pfx_chain_set_uniform(PostEffectChain *chain, const char *name, int count, const float *values);

/* The body of a built-in shader, or null (not a copy). */
const char *pfx_builtin_shader(const char *name);
/* The loaders: "builtin:NAME" only; or files (relative to the folder) and
 * built-ins. A file must lie, links followed, inside the preset's folder or
 * the program's shader folder (assets/shaders beside the executable). */
char *pfx_builtin_only(const char *arg, const char *folder, char *err, int cap);
char *pfx_file_loader(const char *arg, const char *folder, char *err, int cap);
/* 1 when the shader file at path (links followed) lies inside folder (the
 * preset's; empty: the current folder) or inside program_folder. */
int pfx_shader_file_allowed(const char *path, const char *folder, const char *program_folder);
/* A whole file of at most 1 MiB, NUL appended (free() it), or null with
 * the reason. */
char *pfx_read_file(const char *path, char *err, int cap);

/* The preset texts behind pfx_chain_builtin. */
extern const char *const BLOOM_PFX;
extern const char *const FXAA_PFX;
extern const char *const FXAA_HQ_PFX;

#ifdef __cplusplus
}
#endif
#endif
