// tools/translate/codegen_internal.h — pieces of the generator shared
// between its source files.
#pragma once

#include <string>

#include "tools/translate/codegen.h"

namespace qv::translate {

// The C text of one region: its function (or alias body and stubs) and, for
// a BIOS, the continuation entry points of its labels.
std::string emit_function(const Program &p, const Analysis &an, const Region &r, const GenerateOptions &go);

}  // namespace qv::translate
