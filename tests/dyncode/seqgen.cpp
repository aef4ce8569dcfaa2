// tests/dyncode/seqgen.cpp — writes the MIPS assembly of seeded random
// instruction sequences for the interpreter's differential test: straight
// lines of ALU, shift, multiply/divide, load/store (RAM and scratchpad) and
// GTE instructions, and branchy ones that add forward branches of every
// kind, jumps, calls (JAL and JALR) and a counted loop.
//
// Register use: r30 holds the RAM buffer and r28 the scratchpad (never
// written), r25 the helper's address, r23 the return address (the body may
// write r31 through calls and linking branches), r24 the loop counter;
// r1..r22, r26 and r27 are written freely.
//
// seqgen OUT.S SEED COUNT — COUNT straight and COUNT branchy sequences,
// named seq_s0000.., seq_b0000...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::mt19937 rng;

uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

const unsigned kWritable[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 26, 27};
// Registers come mostly from a few, so that instructions meet the loads and
// multiplies they depend on (latency credits, load retirement).
const unsigned kHot[] = {2, 3, 4, 8, 9};
unsigned wreg() { return pick(4) ? kHot[pick(5)] : kWritable[pick(sizeof kWritable / sizeof kWritable[0])]; }
unsigned sreg() { return pick(4) ? kHot[pick(5)] : pick(32); }
std::string r(unsigned n) { return "$" + std::to_string(n); }
std::string imm16() { return std::to_string(static_cast<int>(pick(65536)) - 32768); }
std::string uimm16() { return std::to_string(pick(65536)); }

std::string alu() {
  static const char *const rtype[] = {"addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "sllv", "srlv", "srav"};
  static const char *const shift[] = {"sll", "srl", "sra"};
  static const char *const itype[] = {"addiu", "slti", "sltiu"};
  static const char *const utype[] = {"andi", "ori", "xori"};
  switch (pick(5)) {
    case 0: return std::string(rtype[pick(11)]) + " " + r(wreg()) + ", " + r(sreg()) + ", " + r(sreg());
    case 1: return std::string(shift[pick(3)]) + " " + r(wreg()) + ", " + r(sreg()) + ", " + std::to_string(pick(32));
    case 2: return std::string(itype[pick(3)]) + " " + r(wreg()) + ", " + r(sreg()) + ", " + imm16();
    case 3: return std::string(utype[pick(3)]) + " " + r(wreg()) + ", " + r(sreg()) + ", " + uimm16();
    default: return "lui " + r(wreg()) + ", " + uimm16();
  }
}

std::string muldiv() {
  static const char *const op[] = {"mult", "multu", "div", "divu"};
  switch (pick(4)) {
    case 0:
    case 1: {
      const unsigned k = pick(4);
      // DIV and DIVU with $0 as destination: the plain instruction, without
      // the assembler's divide-by-zero check.
      return std::string(op[k]) + (k < 2 ? " " : " $0, ") + r(sreg()) + ", " + r(sreg());
    }
    case 2: return std::string(pick(2) ? "mfhi " : "mflo ") + r(wreg());
    default: return std::string(pick(2) ? "mthi " : "mtlo ") + r(sreg());
  }
}

std::string memory() {
  const unsigned base = pick(4) ? 30 : 28;  // RAM mostly, the scratchpad too
  static const char *const op[] = {"lb", "lbu", "lh", "lhu", "lw", "lwl", "lwr", "sb", "sh", "sw", "swl", "swr"};
  const unsigned k = pick(12);
  const std::string o = op[k];
  uint32_t off = pick(1020);
  if (o == "lh" || o == "lhu" || o == "sh") off &= ~1u;
  if (o == "lw" || o == "sw") off &= ~3u;
  const unsigned rt = k < 7 ? wreg() : sreg();
  return o + " " + r(rt) + ", " + std::to_string(off) + "(" + r(base) + ")";
}

std::string gte() {
  static const unsigned kDataIn[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
  static const char *const kCmds[] = {"0x4A180001", "0x4B400006", "0x4B58002D", "0x4AA00428", "0x4A486012"};
  switch (pick(6)) {
    case 0: return "mtc2 " + r(sreg()) + ", $" + std::to_string(kDataIn[pick(11)]);
    case 1: return "mfc2 " + r(wreg()) + ", $" + std::to_string(pick(32));
    case 2: return "cfc2 " + r(wreg()) + ", $" + std::to_string(pick(32));
    case 3: return std::string(".word ") + kCmds[pick(5)];
    case 4: return "lwc2 $" + std::to_string(kDataIn[pick(11)]) + ", " + std::to_string(pick(255) * 4) + "($30)";
    default: return "swc2 $" + std::to_string(pick(32)) + ", " + std::to_string(pick(255) * 4) + "($30)";
  }
}

std::string plain() {
  const uint32_t k = pick(20);
  if (k < 9) return alu();
  if (k < 12) return muldiv();
  if (k < 17) return memory();
  if (k < 19) return gte();
  return "mfc0 " + r(wreg()) + ", $" + std::to_string(12 + pick(3));
}

void straight(FILE *f, const std::string &name, int n) {
  std::fprintf(f, "        .globl %s\n        .type %s, @function\n%s:\n        move $23, $31\n", name.c_str(),
               name.c_str(), name.c_str());
  for (int i = 0; i < n; ++i) std::fprintf(f, "        %s\n", plain().c_str());
  std::fprintf(f, "        jr $23\n        nop\n        .size %s, . - %s\n\n", name.c_str(), name.c_str());
}

void branchy(FILE *f, const std::string &name, int n) {
  std::fprintf(f, "        .globl %s\n        .type %s, @function\n%s:\n        move $23, $31\n", name.c_str(),
               name.c_str(), name.c_str());
  // Positions 0..n; a branch at i targets a label at j > i + 1.
  std::vector<std::string> lines(n);
  std::vector<bool> label(n + 1, false);
  int i = 0;
  bool looped = false;
  while (i < n) {
    const uint32_t k = pick(12);
    if (i + 3 < n && k < 4) {
      const int j = i + 2 + static_cast<int>(pick(static_cast<uint32_t>(n - i - 1)));
      label[j] = true;
      const std::string to = "L" + name + "_" + std::to_string(j);
      static const char *const two[] = {"beq", "bne"};
      static const char *const one[] = {"blez", "bgtz", "bltz", "bgez", "bltzal", "bgezal"};
      if (k < 2) lines[i] = std::string(two[pick(2)]) + " " + r(sreg()) + ", " + r(sreg()) + ", " + to;
      else if (k == 2) lines[i] = std::string(one[pick(6)]) + " " + r(pick(31)) + ", " + to;  // not r31
      else lines[i] = "j " + to;
      lines[i + 1] = plain();
      i += 2;
    } else if (i + 2 < n && k == 4) {
      lines[i] = pick(2) ? "jal seq_helper" : "jalr $25";
      lines[i + 1] = plain();
      i += 2;
    } else if (!looped && i + 8 < n && k == 5) {
      // A counted loop of three to five iterations around a few instructions.
      looped = true;
      const std::string top = "L" + name + "_loop";
      lines[i] = "addiu $24, $0, " + std::to_string(3 + pick(3)) + "\n" + top + ":";
      lines[i + 1] = plain();
      lines[i + 2] = plain();
      lines[i + 3] = "addiu $24, $24, -1";
      lines[i + 4] = "bgtz $24, " + top;
      lines[i + 5] = alu();
      i += 6;
    } else {
      lines[i] = plain();
      ++i;
    }
  }
  for (int p = 0; p < n; ++p) {
    if (label[p]) std::fprintf(f, "L%s_%d:\n", name.c_str(), p);
    std::fprintf(f, "        %s\n", lines[p].c_str());
  }
  if (label[n]) std::fprintf(f, "L%s_%d:\n", name.c_str(), n);
  std::fprintf(f, "        jr $23\n        nop\n        .size %s, . - %s\n\n", name.c_str(), name.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: seqgen OUT.S SEED COUNT\n");
    return 2;
  }
  rng.seed(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)));
  const int count = std::atoi(argv[3]);
  FILE *f = std::fopen(argv[1], "w");
  if (!f) {
    std::fprintf(stderr, "seqgen: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(f, "# Generated by seqgen (seed %s): random instruction sequences.\n", argv[2]);
  std::fprintf(f, "        .set noreorder\n        .set noat\n        .text\n\n");
  std::fprintf(f,
               "        .globl _start\n        .type _start, @function\n_start:\n        jr $31\n        nop\n"
               "        .size _start, . - _start\n\n");
  std::fprintf(f,
               "        .globl seq_helper\n        .type seq_helper, @function\nseq_helper:\n"
               "        addu $2, $4, $5\n        xor $3, $2, $6\n        jr $31\n        sll $7, $3, 3\n"
               "        .size seq_helper, . - seq_helper\n\n");
  char name[32];
  for (int s = 0; s < count; ++s) {
    std::snprintf(name, sizeof name, "seq_s%04d", s);
    straight(f, name, 8 + static_cast<int>(pick(40)));
  }
  for (int s = 0; s < count; ++s) {
    std::snprintf(name, sizeof name, "seq_b%04d", s);
    branchy(f, name, 12 + static_cast<int>(pick(40)));
  }
  std::fclose(f);
  return 0;
}
