// tools/translate/codegen_internal.h — pieces of the generator shared
// between its source files.
#pragma once

#include <string>

#include "tools/translate/codegen.h"

// The runtime header's spelling of one of its names (a function or a
// constant), for the generated C. Naming it here makes the translator's build
// fail when the header the generated code compiles against no longer has it.
#define QV_RUNTIME_NAME(name) (static_cast<void>(name), #name)

namespace qv::translate {

// The C text of one region: its function (or alias body and stubs) and, for
// a BIOS, the continuation entry points of its labels.
std::string emit_function(const Program &p, const Analysis &an, const Region &r, const GenerateOptions &go);

}  // namespace qv::translate
