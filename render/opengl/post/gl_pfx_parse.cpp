// render/opengl/post/gl_pfx_parse.cpp — the "pfx 1" preset parser, the shader
// loaders and the bounded file reader.
//
// A preset is read line by line; a line is a directive word and its tokens
// (blanks and tabs between them, "#" starts a comment). Every token is cut
// to its field, the rest of an over-long token skipped, so no line can grow
// a field. The first failure ends the parse with the chain empty.
#include "render/opengl/post/gl_pfx.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/fs.h"
#include "platform/paths.h"

namespace {

// Preset text becomes a chain of passes, each holding its own copy of its shader text. The parse
// entry point zeroes the chain, feeds lines to a Parser that fills the newest pass, then checks
// rules that need the whole chain, such as blending only at the end. Shader text comes through a
// loader callback, either built-in bodies or files confined to two folders. Any failure after the
// chain is zeroed frees the shaders gathered so far, sets the pass count to 0 and leaves a reason
// in the caller's buffer.
constexpr int kWordBytes = 32, kVersionBytes = 16, kArgBytes = 512, kValueBytes = 16, kInnerMessage = 199;
constexpr int kPathBytes = 1024;
constexpr const char kBuiltinPrefix[] = "builtin:";

void put(char *err, int cap, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void put(char *err, int cap, const char *fmt, ...) {
  // Callers may pass no error buffer; with one, vsnprintf cuts the message to cap and terminates
  // it.
  if (!err || cap < 1) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(err, size_t(cap), fmt, ap);
  va_end(ap);
}

// One line of the text being read; tokens are taken from its front.
struct Line {
  // p moves forward as tokens are taken; end is exclusive and points at the newline or the final
  // NUL.
  const char *p, *end;

  // "#" also ends a token in mid-word, so "0.25#half" yields "0.25". The "#" stays unread, and the
  // next token call jumps from it to the end of the line. "\r" counts as a blank so that CRLF
  // files parse alike.
  bool delimiter(char c) const { return c == ' ' || c == '\t' || c == '\r' || c == '#'; }
  // The next token cut to cap - 1 characters; empty at the end of the line
  // or at a comment.
  void token(char *out, int cap) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    int n = 0;
    if (p < end && *p == '#') p = end;
    while (p < end && !delimiter(*p)) {
      if (n < cap - 1) out[n++] = *p;
      ++p;
    }
    out[n] = 0;
  }
};

// State of one parse, shared by the directive methods. They return true to go on, or the false
// that fail gives after writing the reason, so "return fail(...)" both reports and stops.
struct Parser {
  PostEffectChain *chain;
  PostEffectShaderLoader loader;
  const char *folder;
  char *err;
  int cap;
  int line = 0;
  char msg[256] = "";

  bool fail(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  bool line_directive(Line &ln, bool &header_seen);
  bool pass_directive(Line &ln, const char *word);
  bool input(Line &ln, PostEffectPass &ps, int index);
  bool uniform(Line &ln, PostEffectPass &ps);
};

// A message of the current line: "line N: " and the message cut to 199.
bool Parser::fail(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  msg[kInnerMessage] = 0;
  put(err, cap, "line %d: %s", line, msg);
  return false;
}

// Turns an input word into a kPfxSrc code or the index of an earlier pass. The fixed words are
// tested first, so a pass named "mask" cannot be reached by name. -100 lies outside both ranges
// and means unknown.
int source_code(const char *s, const PostEffectChain &c, int index) {
  if (!std::strcmp(s, "source")) return kPfxSrcSource;
  if (!std::strcmp(s, "source_down")) return kPfxSrcSourceDown;
  if (!std::strcmp(s, "mask")) return kPfxSrcMask;
  if (!std::strcmp(s, "depth")) return kPfxSrcDepth;
  if (!std::strcmp(s, "history")) return kPfxSrcHistory;
  if (!std::strcmp(s, "previous")) return index - 1;  // -1 in the first pass: refused by the caller
  // Only passes before index are searched, so a pass cannot name itself or a later one; "history"
  // is the way to read its own earlier output.
  for (int i = 0; i < index; ++i)
    if (!std::strcmp(s, c.passes[i].name)) return i;
  return -100;
}

bool Parser::input(Line &ln, PostEffectPass &ps, int index) {
  char sampler[kWordBytes] = {}, src[kWordBytes] = {};
  ln.token(sampler, kWordBytes);
  ln.token(src, kWordBytes);
  if (!*sampler || !*src) return fail("input <sampler> <source>");
  if (ps.input_count >= kPfxMaxInputs) return fail("more than %d inputs", kPfxMaxInputs);
  // Must come before source_code, whose index - 1 would be -1 here, the same value as
  // kPfxSrcSource.
  if (!std::strcmp(src, "previous") && index == 0) return fail("the first pass has no previous");
  const int code = source_code(src, *chain, index);
  if (code == -100)
    return fail("unknown input '%s' (source, mask, depth, history, previous or an earlier pass)", src);
  PostEffectInput &in = ps.inputs[ps.input_count++];
  // Copies the full field, which relies on kWordBytes and kPfxNameBytes both being 32.
  std::memcpy(in.sampler, sampler, sizeof in.sampler);
  in.source = code;
  if (code == kPfxSrcMask) chain->uses_mask = 1;
  if (code == kPfxSrcDepth) chain->uses_depth = 1;
  return true;
}

bool Parser::uniform(Line &ln, PostEffectPass &ps) {
  if (ps.uniform_count >= kPfxMaxUniforms) return fail("more than %d uniforms", kPfxMaxUniforms);
  // Built in a local and stored only once its values have parsed, so a bad line adds no uniform to
  // the pass.
  PostEffectUniform u{};
  ln.token(u.name, kWordBytes);
  if (!*u.name) return fail("uniform needs a name");
  char tok[kWordBytes];
  for (ln.token(tok, kWordBytes); *tok && u.count < 4; ln.token(tok, kWordBytes)) {
    char *stop = nullptr;
    const float v = std::strtof(tok, &stop);
    // The whole token must be a number: "1.5x" leaves stop at "x" and is refused.
    if (stop == tok || *stop) return fail("bad number '%s'", tok);
    u.v[u.count++] = v;
  }
  if (u.count == 0) return fail("uniform '%s' needs 1..4 values", u.name);
  ps.uniforms[ps.uniform_count++] = u;
  return true;
}

// A value of one of two words: 0 for the first, 1 for the second, -1 else.
int pick(Line &ln, const char *first, const char *second) {
  char v[kValueBytes];
  ln.token(v, kValueBytes);
  if (!std::strcmp(v, first)) return 0;
  if (!std::strcmp(v, second)) return 1;
  return -1;
}

bool Parser::pass_directive(Line &ln, const char *word) {
  // Directives apply to the newest pass. line_directive has already refused them when there is
  // none, so index is at least 0.
  const int index = chain->pass_count - 1;
  PostEffectPass &ps = chain->passes[index];
  if (!std::strcmp(word, "shader")) {
    char arg[kArgBytes];
    ln.token(arg, kArgBytes);
    if (!*arg) return fail("shader needs an argument");
    // A second shader line replaces the first. The pointer is cleared before the loader runs, so a
    // failed load cannot leave release_shaders a freed pointer.
    std::free(ps.shader);
    ps.shader = nullptr;
    char why[kPfxLoaderErrorBytes] = "";
    // The pass owns the returned text and it is later released with std::free, so a loader must
    // allocate with malloc or its kin.
    ps.shader = loader(arg, folder, why, kPfxLoaderErrorBytes);
    if (!ps.shader) return fail("%s", why);
    return true;
  }
  if (!std::strcmp(word, "input")) return input(ln, ps, index);
  if (!std::strcmp(word, "uniform")) return uniform(ln, ps);
  if (!std::strcmp(word, "scale")) {
    char v[kWordBytes];
    ln.token(v, kWordBytes);
    const float s = std::strtof(v, nullptr);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. A word
    // that is no number reads as 0 and also fails.
    if (!(s > 0.0f && s <= 4.0f)) return fail("scale must be in (0, 4]");
    ps.scale = s;
    return true;
  }
  // One row per two-word directive: the first word stores 0 and the second 1 in the field named by
  // the member pointer. The word order must match the values documented for PostEffectPass.
  struct Choice {
    const char *word, *first, *second, *message;
    int PostEffectPass::*field;
  };
  static const Choice kChoices[] = {
      {"format", "rgba8", "rgba16f", "format must be rgba8 or rgba16f", &PostEffectPass::format},
      {"filter", "linear", "nearest", "filter must be linear or nearest", &PostEffectPass::filter},
      {"generated", "run", "reuse", "generated must be reuse or run", &PostEffectPass::generated},
      {"blend", "replace", "screen", "blend must be replace or screen", &PostEffectPass::blend},
  };
  for (const Choice &c : kChoices) {
    if (std::strcmp(word, c.word)) continue;
    const int v = pick(ln, c.first, c.second);
    if (v < 0) return fail("%s", c.message);
    ps.*c.field = v;
    return true;
  }
  return fail("unknown directive '%s'", word);
}

bool Parser::line_directive(Line &ln, bool &header_seen) {
  char word[kWordBytes];
  ln.token(word, kWordBytes);
  // Blank and comment lines pass here before the header test, so they may stand above "pfx 1".
  if (!*word) return true;
  if (!header_seen) {
    char version[kVersionBytes];
    ln.token(version, kVersionBytes);
    if (std::strcmp(word, "pfx") || std::strcmp(version, "1")) return fail("expected 'pfx 1' first");
    header_seen = true;
    return true;
  }
  if (!std::strcmp(word, "pass")) {
    if (chain->pass_count >= kPfxMaxPasses) return fail("more than %d passes", kPfxMaxPasses);
    char name[kWordBytes] = {};
    ln.token(name, kWordBytes);
    if (!*name) return fail("pass needs a name");
    // Names are compared after the cut to 31 characters, so two long names with the same first 31
    // count as duplicates.
    for (int i = 0; i < chain->pass_count; ++i)
      if (!std::strcmp(chain->passes[i].name, name)) return fail("duplicate pass '%s'", name);
    PostEffectPass &ps = chain->passes[chain->pass_count++];
    // Zero is the default for the choice fields: rgba8, linear, run and replace. Only scale needs
    // a value of its own.
    ps = PostEffectPass{};
    std::memcpy(ps.name, name, sizeof ps.name);
    ps.scale = 1.0f;
    return true;
  }
  if (chain->pass_count == 0) return fail("'%s' outside a pass", word);
  return pass_directive(ln, word);
}

// Walks all the pass slots, not just pass_count, so the chain must have been zeroed or filled by a
// parse. Pointers are cleared after freeing, which makes a second call harmless.
void release_shaders(PostEffectChain *c) {
  for (PostEffectPass &p : c->passes) {
    std::free(p.shader);
    p.shader = nullptr;
  }
  c->pass_count = 0;
}

}  // namespace

extern "C" {

int pfx_chain_parse(const char *text, const char *name, PostEffectShaderLoader loader, const char *folder,
                    PostEffectChain *chain, char *err, int cap) {
  if (err && cap > 0) *err = 0;
  if (!chain) {
    put(err, cap, "no chain");
    return 0;
  }
  // Gives every slot a null shader, which release_shaders relies on if the parse fails early.
  std::memset(chain, 0, sizeof *chain);
  if (name) std::snprintf(chain->name, sizeof chain->name, "%s", name);
  Parser P{chain, loader ? loader : pfx_builtin_only, folder, err, cap};
  bool header = false, ok = true;
  const char *p = text ? text : "";
  while (ok && *p) {
    const char *nl = std::strchr(p, '\n');
    const char *end = nl ? nl : p + std::strlen(p);
    // Counted before the line is read, so messages number lines from 1.
    ++P.line;
    Line ln{p, end};
    ok = P.line_directive(ln, header);
    p = nl ? nl + 1 : end;
  }
  // Reached when the text holds only blanks and comments; the number reported is that of the last
  // line read, or 0 for empty text.
  if (ok && !header) ok = P.fail("empty preset");
  if (ok && chain->pass_count == 0) ok = P.fail("no passes");
  if (ok) {
    // A missing shader shows only once all lines are read, because the shader line may stand
    // anywhere in its pass. These messages name the pass instead of a line.
    for (int i = 0; i < chain->pass_count && ok; ++i)
      if (!chain->passes[i].shader) {
        put(err, cap, "pass '%s' has no shader", chain->passes[i].name);
        ok = false;
      }
  }
  if (ok) {
    PostEffectPass &last = chain->passes[chain->pass_count - 1];
    // The last pass is put at full scale and run on every frame, whatever the preset said.
    last.scale = 1.0f;
    last.generated = 0;
    for (int i = 0; i + 1 < chain->pass_count && ok; ++i)
      if (chain->passes[i].blend) {
        put(err, cap, "pass '%s': only the last pass may blend", chain->passes[i].name);
        ok = false;
      }
  }
  if (!ok) {
    release_shaders(chain);
    return 0;
  }
  return 1;
}

void pfx_chain_free(PostEffectChain *chain) {
  if (chain) release_shaders(chain);
}

// Changes values in place by name across the passes. In the bloom preset "u_dir" occurs in six
// blur passes, so setting it changes all six and returns 6; an empty chain returns 0.
int pfx_chain_set_uniform(PostEffectChain *chain, const char *name, int count, const float *values) {
  if (!chain || !name || !values || count < 1) return 0;
  if (count > 4) count = 4;
  int changed = 0;
  for (int i = 0; i < chain->pass_count; ++i) {
    PostEffectPass &ps = chain->passes[i];
    for (int k = 0; k < ps.uniform_count; ++k) {
      PostEffectUniform &u = ps.uniforms[k];
      if (std::strcmp(u.name, name)) continue;
      // The count is replaced as well, so a uniform may change its number of components; values
      // past the new count keep their old contents.
      u.count = count;
      for (int j = 0; j < count; ++j) u.v[j] = values[j];
      ++changed;
    }
  }
  return changed;
}

char *pfx_builtin_only(const char *arg, const char *, char *err, int cap) {
  // The prefix length without its NUL, 8, so "builtin:blur" leads to a lookup of "blur".
  const size_t n = sizeof kBuiltinPrefix - 1;
  if (!arg || std::strncmp(arg, kBuiltinPrefix, n)) {
    put(err, cap, "built-in presets take built-in shaders only: '%s'", arg ? arg : "");
    return nullptr;
  }
  const char *body = pfx_builtin_shader(arg + n);
  if (!body) {
    put(err, cap, "unknown built-in shader '%s'", arg + n);
    return nullptr;
  }
  // The table's text is static, while the chain frees what it holds, so it must get a heap copy.
  return strdup(body);
}

namespace {

// The program's own shader folder, beside the executable.
constexpr char kProgramShaderFolder[] = "assets/shaders";

// True when path, with its links followed, lies inside root. A file that
// does not exist yet is judged by the folder it would be in.
bool lies_inside(const std::filesystem::path &path, const std::filesystem::path &root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Links in the root are resolved as well, since the comparison below is purely textual and needs
  // both paths in the same form. The caller passes path already resolved.
  const fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return false;
  const fs::path rel = path.lexically_relative(base);
  // A first part of ".." means the path leaves the root, and "." means it is the root itself;
  // neither is a file inside it.
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

}  // namespace

// A preset names shader files of its own folder or of the program's shader
// folder, never any other readable file ("../../..", an absolute path,
// a link leading out).
int pfx_shader_file_allowed(const char *path, const char *folder, const char *program_folder) {
  namespace fs = std::filesystem;
  if (!path || !*path) return 0;
  std::error_code ec;
  // Resolved before the folder tests, so "..", and links in the part of the path that exists, are
  // judged by where they lead.
  const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return 0;
  // An empty folder stands for the current one, matching pfx_file_loader, which then uses the
  // argument as it is.
  if (lies_inside(file, folder && *folder ? fs::path(folder) : fs::path("."))) return 1;
  return program_folder && *program_folder && lies_inside(file, program_folder) ? 1 : 0;
}

char *pfx_file_loader(const char *arg, const char *folder, char *err, int cap) {
  if (!arg) arg = "";
  if (!std::strncmp(arg, kBuiltinPrefix, sizeof kBuiltinPrefix - 1)) return pfx_builtin_only(arg, folder, err, cap);
  char path[kPathBytes];
  // An absolute argument, or one without a folder, is taken as given; otherwise folder "presets"
  // and "glow.frag" give "presets/glow.frag".
  const int n = (arg[0] == '/' || !folder || !*folder) ? std::snprintf(path, sizeof path, "%s", arg)
                                                       : std::snprintf(path, sizeof path, "%s/%s", folder, arg);
  // A result of sizeof path or more means the name was cut, and a cut name could point at a
  // different file.
  if (n < 0 || n >= int(sizeof path)) {
    put(err, cap, "shader path too long: '%.64s...'", arg);
    return nullptr;
  }
  const std::string exe = qv::platform::executable_path();
  // With no known executable path this stays empty, and only the preset's own folder remains
  // allowed.
  const std::string program =
      exe.empty() ? std::string() : (std::filesystem::path(exe).parent_path() / kProgramShaderFolder).string();
  if (!pfx_shader_file_allowed(path, folder, program.c_str())) {
    put(err, cap, "shader '%.64s' is outside the preset's folder and %s", arg, kProgramShaderFolder);
    return nullptr;
  }
  return pfx_read_file(path, err, cap);
}

char *pfx_read_file(const char *path, char *err, int cap) {
  if (!path) path = "";
  // Only a regular file, opened without waiting: a FIFO or a device named
  // by a preset would otherwise block the renderer.
  std::FILE *f = qv::platform::open_regular_file(path);
  if (!f) {
    put(err, cap, "cannot open '%s'", path);
    return nullptr;
  }
  // Stays -1 if the seek fails, so the test below refuses the file without a usable size.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // A file of exactly 1048576 bytes is accepted. A failed seek or size query ends here too, under
  // the same message.
  if (size < 0 || size > kPfxMaxFileBytes || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    put(err, cap, "'%s' too large", path);
    return nullptr;
  }
  // The extra byte holds the NUL, so an empty file still gives a valid empty string.
  char *text = static_cast<char *>(std::malloc(size_t(size) + 1));
  if (!text) {
    std::fclose(f);
    put(err, cap, "out of memory");
    return nullptr;
  }
  const size_t got = std::fread(text, 1, size_t(size), f);
  std::fclose(f);
  // A short read, such as from a file that shrank after it was measured, is refused so that a
  // partial shader or preset is not used.
  if (got != size_t(size)) {
    std::free(text);
    put(err, cap, "cannot read '%s'", path);
    return nullptr;
  }
  text[got] = 0;
  return text;
}

int pfx_chain_load_file(const char *path, PostEffectChain *chain, char *err, int cap) {
  if (chain) std::memset(chain, 0, sizeof *chain);
  char *text = pfx_read_file(path, err, cap);
  if (!text) return 0;
  char folder[kPathBytes] = "";
  const char *slash = std::strrchr(path, '/'), *back = std::strrchr(path, '\\');
  // Takes the later of the two separators, so "presets\\glow/a.pfx" gives the folder
  // "presets\\glow". With neither, folder stays empty.
  const char *cut = (back && (!slash || back > slash)) ? back : slash;
  if (cut) std::snprintf(folder, sizeof folder, "%.*s", int(cut - path), path);
  const int ok = pfx_chain_parse(text, path, pfx_file_loader, folder, chain, err, cap);
  // The preset text can go at once: the parser copies names and values into the chain, and shader
  // texts have their own allocations.
  std::free(text);
  return ok;
}

int pfx_chain_builtin(const char *preset, PostEffectChain *chain, char *err, int cap) {
  struct Row {
    const char *name, *text;
  };
  const Row rows[] = {{"bloom", BLOOM_PFX}, {"fxaa", FXAA_PFX}, {"fxaa_hq", FXAA_HQ_PFX}};
  // A null preset matches no row and falls through to the unknown-preset message.
  for (const Row &r : rows)
    if (preset && !std::strcmp(preset, r.name))
      return pfx_chain_parse(r.text, r.name, pfx_builtin_only, nullptr, chain, err, cap);
  put(err, cap, "unknown preset '%s'", preset ? preset : "");
  return 0;
}

}  // extern "C"
