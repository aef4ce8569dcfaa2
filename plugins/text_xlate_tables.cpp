// plugins/text_xlate_tables.cpp — the translation tables and the language
// they are read for.
//
// Least form: no tables are read, so the game's own text stays as it is in
// every language.
#include "plugins/text_xlate.h"

extern "C" void text_xlate_init(const char *, const char *) {}
extern "C" void text_xlate_set_language(const char *) {}
