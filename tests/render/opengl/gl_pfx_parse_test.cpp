// The "pfx 1" preset parser: every refusal with its line, the defaults and
// forced values of a parsed chain, the built-in presets, and preset files
// whose shaders are found beside them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "render/opengl/post/gl_pfx.h"

namespace {

// Feeds preset texts and files to the pass-chain parser and compares three results: the returned
// flag, the error string and the chain left behind. Texts go through parse(), which gives the
// parser no folder to look in, while the file tests write real presets and shaders to a temporary
// directory, because shader lookup depends on where the preset lies. An accepted chain holds its
// own copies of the shader texts until pfx_chain_free, and a refused one is expected to come back
// empty. Expected messages are compared in full, so a change of wording or line counting in the
// parser shows up here.
struct Parsed {
  int ok;
  std::string err;
};

// With both pointers after the name null, a shader given by file name is refused as it would be in
// a built-in preset; the glow.fs row relies on that. The buffer starts as "?" so that a refusal
// which wrote no message cannot match an expected one.
Parsed parse(const std::string &text, PostEffectChain &c) {
  char err[256] = "?";
  const int ok = pfx_chain_parse(text.c_str(), "t", nullptr, nullptr, &c, err, sizeof err);
  return {ok, err};
}

const std::string kHead = "pfx 1\npass a\nshader builtin:blur\n";

TEST(PfxParse, RefusalsNameTheLineAndLeaveTheChainEmpty) {
  struct Case {
    const char *what;
    std::string text;
    std::string err;
  };
  // Pass names are kept to 31 characters, so two names that differ first in character 32 become
  // equal and count as duplicates.
  const std::string long31(31, 'n');
  // Most rows expect the line of the offending directive, counted with comment lines included. Two
  // rows name the pass without a line: whether a pass lacks a shader, or is not the last one,
  // depends on what follows it.
  const Case cases[] = {
      {"empty text", "", "line 0: empty preset"},
      {"only comments", "# one\n  # two\n", "line 2: empty preset"},
      {"header only", "pfx 1", "line 1: no passes"},
      {"version 2", "pfx 2\n", "line 1: expected 'pfx 1' first"},
      {"capitals", "PFX 1\n", "line 1: expected 'pfx 1' first"},
      {"word before a pass", "pfx 1\nshader builtin:blur\n", "line 2: 'shader' outside a pass"},
      {"second header", "pfx 1\npfx 1\n", "line 2: 'pfx' outside a pass"},
      {"pass without name", "pfx 1\npass # none\n", "line 2: pass needs a name"},
      {"duplicate pass", kHead + "pass a\n", "line 4: duplicate pass 'a'"},
      {"names equal in 31 characters", "pfx 1\npass " + long31 + "x\nshader builtin:blur\npass " + long31 + "y\n",
       "line 4: duplicate pass '" + long31 + "'"},
      {"shader without argument", "pfx 1\npass a\nshader\n", "line 3: shader needs an argument"},
      {"file shader in a built-in", "pfx 1\npass a\nshader glow.fs\n",
       "line 3: built-in presets take built-in shaders only: 'glow.fs'"},
      {"unknown built-in", "pfx 1\npass a\nshader builtin:nope\n", "line 3: unknown built-in shader 'nope'"},
      {"input with one token", kHead + "input u_tex\n", "line 4: input <sampler> <source>"},
      {"fifth input", kHead + "input a source\ninput b source\ninput c mask\ninput d depth\ninput e history\n",
       "line 8: more than 4 inputs"},
      {"previous in the first pass", kHead + "input u previous\n", "line 4: the first pass has no previous"},
      {"later pass", kHead + "input u b\npass b\nshader builtin:blur\n",
       "line 4: unknown input 'b' (source, mask, depth, history, previous or an earlier pass)"},
      {"ninth uniform", kHead + std::string("uniform a 1\nuniform b 1\nuniform c 1\nuniform d 1\n") +
                            "uniform e 1\nuniform f 1\nuniform g 1\nuniform h 1\nuniform i 1\n",
       "line 12: more than 8 uniforms"},
      {"uniform without name", kHead + "uniform\n", "line 4: uniform needs a name"},
      {"uniform without value", kHead + "uniform u_x #\n", "line 4: uniform 'u_x' needs 1..4 values"},
      {"bad number", kHead + "uniform u_x 1.0f\n", "line 4: bad number '1.0f'"},
      {"scale above 4", kHead + "scale 4.01\n", "line 4: scale must be in (0, 4]"},
      {"scale 0", kHead + "scale 0\n", "line 4: scale must be in (0, 4]"},
      {"scale -1", kHead + "scale -1\n", "line 4: scale must be in (0, 4]"},
      {"format", kHead + "format rgb8\n", "line 4: format must be rgba8 or rgba16f"},
      {"filter", kHead + "filter cubic\n", "line 4: filter must be linear or nearest"},
      {"generated", kHead + "generated never\n", "line 4: generated must be reuse or run"},
      {"blend", kHead + "blend add\n", "line 4: blend must be replace or screen"},
      {"unknown directive", kHead + "colour red\n", "line 4: unknown directive 'colour'"},
      {"pass without shader", "pfx 1\npass a\npass b\nshader builtin:blur\n", "pass 'a' has no shader"},
      {"blend before the last pass",
       kHead + "pass b\nshader builtin:blur\nblend screen\npass c\nshader builtin:blur\n",
       "pass 'b': only the last pass may blend"},
      {"seventeenth pass",
       [] {
         std::string t = "pfx 1\n";
         for (int i = 0; i < 17; ++i) t += "pass p" + std::to_string(i) + "\nshader builtin:blur\n";
         return t;
       }(),
       "line 34: more than 16 passes"},
  };
  for (const Case &c : cases) {
    PostEffectChain chain;
    const Parsed r = parse(c.text, chain);
    EXPECT_EQ(r.ok, 0) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(chain.pass_count, 0) << c.what;
    for (const PostEffectPass &p : chain.passes) EXPECT_EQ(p.shader, nullptr) << c.what;
  }
}

TEST(PfxParse, AcceptedTextsKeepWhatTheyDeclare) {
  PostEffectChain c;
  // Blank and comment lines before the header; CR line ends; trailing words
  // and comments after a directive; an over-long pass name cut to 31.
  const std::string text = std::string("\n# preset\r\n  pfx 1 extra\r\n") + "pass " + std::string(40, 'p') +
                           "\r\nshader builtin:blur # comment\r\ninput u_tex source_down\r\n"
                           "input u_m mask\r\nscale 0.5px\r\nformat rgba16f\r\nfilter nearest\r\n"
                           "generated reuse\r\nuniform u_v 1 2 3 4 5\r\npass last\r\nshader builtin:blur\r\n"
                           "input u_a previous\r\ninput u_b " + std::string(40, 'p') +
                           "\r\ninput u_d depth\r\nscale 0.25\r\ngenerated reuse\r\nblend screen\r\n";
  const Parsed r = parse(text, c);
  ASSERT_EQ(r.ok, 1) << r.err;
  ASSERT_EQ(c.pass_count, 2);
  EXPECT_STREQ(c.name, "t");
  const PostEffectPass &a = c.passes[0], &b = c.passes[1];
  // The text declares 40 letters. The second pass refers to this one by the same 40 letters, so
  // the lookup has to cut the name the same way before comparing; inputs[1] of that pass checks
  // it.
  EXPECT_EQ(std::string(a.name), std::string(31, 'p'));
  // The text says 0.5px: letters after a scale are dropped, whereas a uniform value such as 1.0f
  // is refused as a bad number.
  EXPECT_FLOAT_EQ(a.scale, 0.5f);
  EXPECT_EQ(a.format, 1);
  EXPECT_EQ(a.filter, 1);
  EXPECT_EQ(a.generated, 1);
  ASSERT_EQ(a.input_count, 2);
  EXPECT_EQ(a.inputs[0].source, kPfxSrcSourceDown);
  EXPECT_EQ(a.inputs[1].source, kPfxSrcMask);
  ASSERT_EQ(a.uniform_count, 1);
  // Five values were given. The fifth is ignored like any trailing word instead of being refused,
  // so v[3] holds the fourth value, 4.
  EXPECT_EQ(a.uniforms[0].count, 4);
  EXPECT_FLOAT_EQ(a.uniforms[0].v[3], 4.0f);
  // The last pass: full size, run on generated frames, may blend.
  EXPECT_FLOAT_EQ(b.scale, 1.0f);
  // The text asks this pass for scale 0.25 and generated reuse, and both are overridden because it
  // is the last. The first pass keeps its 0.5 and its reuse.
  EXPECT_EQ(b.generated, 0);
  EXPECT_EQ(b.blend, 1);
  // An input that reads another pass stores that pass's index. Here "previous" and the long name
  // both lead to pass 0.
  EXPECT_EQ(b.inputs[0].source, 0);
  EXPECT_EQ(b.inputs[1].source, 0);
  EXPECT_EQ(b.inputs[2].source, kPfxSrcDepth);
  EXPECT_EQ(c.uses_mask, 1);
  EXPECT_EQ(c.uses_depth, 1);
  EXPECT_STREQ(b.shader, pfx_builtin_shader("blur"));
  EXPECT_NE(b.shader, pfx_builtin_shader("blur"));  // the chain owns a copy
  // The count of 9 is cut to the uniform's declared four. The array holds four floats, so trusting
  // the count would read past its end. The change is visible through a because a refers into c.
  EXPECT_EQ(pfx_chain_set_uniform(&c, "u_v", 9, std::array<float, 4>{7, 8, 9, 10}.data()), 1);
  EXPECT_EQ(a.uniforms[0].count, 4);
  EXPECT_FLOAT_EQ(a.uniforms[0].v[0], 7.0f);
  pfx_chain_free(&c);
  EXPECT_EQ(c.pass_count, 0);
  EXPECT_EQ(c.passes[0].shader, nullptr);
}

TEST(PfxParse, BuiltInPresetsParseAsDescribed) {
  struct Case {
    const char *preset;
    int passes, mask;
    float quality;
  };
  const Case cases[] = {{"fxaa", 1, 0, 0.0f}, {"fxaa_hq", 1, 0, 1.0f}, {"bloom", 8, 1, 0.0f}};
  for (const Case &k : cases) {
    PostEffectChain c;
    char err[256] = "";
    ASSERT_EQ(pfx_chain_builtin(k.preset, &c, err, sizeof err), 1) << k.preset << ": " << err;
    EXPECT_STREQ(c.name, k.preset);
    EXPECT_EQ(c.pass_count, k.passes) << k.preset;
    EXPECT_EQ(c.uses_mask, k.mask) << k.preset;
    EXPECT_EQ(c.uses_depth, 0) << k.preset;
    // The quality column is compared for the one-pass presets alone; the 0 in the bloom row is a
    // filler. In this table, fxaa and fxaa_hq differ just in that first uniform, 0 against 1.
    if (k.passes == 1) {
      EXPECT_FLOAT_EQ(c.passes[0].uniforms[0].v[0], k.quality) << k.preset;
    }
    pfx_chain_free(&c);
  }
  PostEffectChain bloom;
  char err[256] = "";
  ASSERT_EQ(pfx_chain_builtin("bloom", &bloom, err, sizeof err), 1);
  // The seven passes before the last work at quarter size in rgba16f, stored as 1, and may be
  // reused on generated frames. The eighth blends their result over the picture and has to run
  // each time, hence its generated value of 0.
  for (int i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(bloom.passes[i].scale, 0.25f);
    EXPECT_EQ(bloom.passes[i].generated, 1);
    EXPECT_EQ(bloom.passes[i].format, 1);
  }
  EXPECT_EQ(bloom.passes[7].blend, 1);
  EXPECT_EQ(bloom.passes[7].generated, 0);
  EXPECT_STREQ(bloom.passes[6].uniforms[0].name, "u_dir");
  EXPECT_FLOAT_EQ(bloom.passes[6].uniforms[0].v[1], 3.0f);
  pfx_chain_free(&bloom);
  PostEffectChain none;
  EXPECT_EQ(pfx_chain_builtin("sharpen", &none, err, sizeof err), 0);
  EXPECT_STREQ(err, "unknown preset 'sharpen'");
}

class PfxFiles : public ::testing::Test {
 protected:
  // The process id and the test name are both part of the folder name, so tests running at the
  // same time in separate processes do not share files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_pfx_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "presets" / "effects");
  }
  // remove_all deletes symbolic links without following them. That matters for the test whose link
  // "up" points back at this same directory.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode keeps the byte count exact, which the size-limit test needs. The temporary stream
  // is closed at the end of the statement, so the file is complete before the parser opens it, and
  // writing to an existing path replaces its content.
  void write(const std::filesystem::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(PfxFiles, ShadersAreFoundBesideThePresetAndReadWhole) {
  const std::string glow = "void main() { o = vec4(1.0); }\n";
  write(dir_ / "presets" / "effects" / "glow.fs", glow);
  write(dir_ / "presets" / "abs.fs", "void main() { o = vec4(0.0); }\n");
  const std::string preset = dir_ / "presets" / "my.pfx";
  write(preset, "pfx 1\npass a\nshader effects/glow.fs\npass b\nshader " + (dir_ / "presets" / "abs.fs").string() +
                    "\npass c\nshader builtin:blur\n");
  PostEffectChain c;
  char err[256] = "";
  ASSERT_EQ(pfx_chain_load_file(preset.c_str(), &c, err, sizeof err), 1) << err;
  // Compared together with its final newline, so a reader that trimmed the text or stopped at the
  // first line would fail.
  EXPECT_EQ(std::string(c.passes[0].shader), glow);
  EXPECT_STREQ(c.passes[1].shader, "void main() { o = vec4(0.0); }\n");
  EXPECT_STREQ(c.passes[2].shader, pfx_builtin_shader("blur"));
  pfx_chain_free(&c);

  // A missing shader file carries the line of its "shader" directive; a
  // missing preset carries no line.
  write(preset, "pfx 1\npass a\n\nshader nothere.fs\n");
  EXPECT_EQ(pfx_chain_load_file(preset.c_str(), &c, err, sizeof err), 0);
  EXPECT_EQ(std::string(err), "line 4: cannot open '" + (dir_ / "presets" / "nothere.fs").string() + "'");
  const std::string missing = (dir_ / "none.pfx").string();
  EXPECT_EQ(pfx_chain_load_file(missing.c_str(), &c, err, sizeof err), 0);
  EXPECT_EQ(std::string(err), "cannot open '" + missing + "'");
}

TEST_F(PfxFiles, ShaderFilesOutsideThePresetsFolderAreRefused) {
  const std::string outside = (dir_ / "secret.txt").string();
  write(outside, "void main() { o = vec4(0.5); }\n");
  write(dir_ / "presets" / "effects" / "glow.fs", "void main() { o = vec4(1.0); }\n");
  // Both links have names inside the presets folder but lead out of it: link.fs to a file, "up" to
  // the parent directory. Comparing the written paths would accept them, so the refusals below
  // require the links to be resolved first.
  std::filesystem::create_symlink(outside, dir_ / "presets" / "link.fs");
  std::filesystem::create_directory_symlink(dir_, dir_ / "presets" / "up");
  struct Case {
    std::string arg;
    bool loads;
  };
  // A ".." is no reason for refusal by itself: the second row leaves effects and comes back,
  // ending inside the folder. What counts is where the path ends up, for relative and absolute
  // names alike.
  const Case kCases[] = {
      {"effects/glow.fs", true},
      {"./effects/../effects/glow.fs", true},
      {(dir_ / "presets" / "effects" / "glow.fs").string(), true},
      {"../secret.txt", false},
      {"effects/../../secret.txt", false},
      {outside, false},
      {"/etc/passwd", false},
      {"link.fs", false},
      {"up/secret.txt", false},
  };
  const std::string preset = (dir_ / "presets" / "my.pfx").string();
  for (const Case &c : kCases) {
    write(preset, "pfx 1\npass a\nshader " + c.arg + "\n");
    PostEffectChain chain;
    char err[256] = "";
    EXPECT_EQ(pfx_chain_load_file(preset.c_str(), &chain, err, sizeof err), c.loads ? 1 : 0) << c.arg << ": " << err;
    if (!c.loads) {
      // The message quotes at most 64 characters of the argument, and the absolute path under the
      // temporary directory can be longer than that.
      EXPECT_EQ(std::string(err), "line 3: shader '" + c.arg.substr(0, 64) +
                                      "' is outside the preset's folder and assets/shaders")
          << c.arg;
      EXPECT_EQ(chain.pass_count, 0);
    }
    pfx_chain_free(&chain);
  }
}

TEST_F(PfxFiles, TheProgramsShaderFolderIsTheOtherAllowedPlace) {
  const std::string presets = (dir_ / "presets").string(), program = (dir_ / "assets" / "shaders").string();
  struct Case {
    std::string path;
    int allowed;
  };
  // Nothing is created under assets, so the answer cannot depend on the files being there. The
  // shadersX row begins with the same characters as the shader folder but is a different folder,
  // so a match has to end at a separator. The presets folder itself is not a file inside it and is
  // refused.
  const Case kCases[] = {
      {presets + "/effects/glow.fs", 1},
      {program + "/crt/crt.fs", 1},
      {program + "/../other.fs", 0},
      {(dir_ / "assets" / "shadersX" / "a.fs").string(), 0},
      {presets, 0},
      {"", 0},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(pfx_shader_file_allowed(c.path.c_str(), presets.c_str(), program.c_str()), c.allowed) << c.path;
  EXPECT_EQ(pfx_shader_file_allowed((program + "/a.fs").c_str(), presets.c_str(), ""), 0) << "no program folder";
}

TEST_F(PfxFiles, AShaderFileOfOneMebibyteLoadsAndOneByteMoreDoesNot) {
  const std::string path = (dir_ / "big.fs").string();
  // Spaces contain no zero byte, so the strlen below measures the whole file and also shows that
  // the returned text is terminated.
  write(path, std::string(kPfxMaxFileBytes, ' '));
  char err[256] = "";
  char *text = pfx_read_file(path.c_str(), err, sizeof err);
  ASSERT_NE(text, nullptr) << err;
  EXPECT_EQ(std::strlen(text), size_t(kPfxMaxFileBytes));
  // The text belongs to the caller and is released with free, not delete.
  std::free(text);
  write(path, std::string(kPfxMaxFileBytes + 1, ' '));
  EXPECT_EQ(pfx_read_file(path.c_str(), err, sizeof err), nullptr);
  EXPECT_EQ(std::string(err), "'" + path + "' too large");
}

// A preset or shader path from the settings may name anything: only a
// regular file is read, and a FIFO is refused at once instead of waiting
// for a writer.
TEST_F(PfxFiles, OnlyARegularFileIsRead) {
  const std::string folder = (dir_ / "presets" / "effects").string();
  const std::string fifo = (dir_ / "presets" / "pipe.fs").string();
  // The mode lets the owner read and write, so the refusal comes from the kind of file and not
  // from a missing permission. Opening a FIFO for reading normally waits for a writer, and a
  // regression here would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {folder, fifo}) {
    char err[256] = "";
    EXPECT_EQ(pfx_read_file(path.c_str(), err, sizeof err), nullptr) << path;
    EXPECT_EQ(std::string(err), "cannot open '" + path + "'");
  }
}

}  // namespace
