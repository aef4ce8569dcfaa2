// dyncode/code_provider.cpp — the code provider.
//
// Least form: the external compiler is not built, so the one provider, "gcc",
// offers no operation and nothing is ever compiled or collected.
#include "dyncode/code_provider.h"

namespace {
const CodeProvider kGccProvider = {"gcc", nullptr, nullptr, nullptr, nullptr};
}

extern "C" const CodeProvider *code_provider_active(void) { return &kGccProvider; }
