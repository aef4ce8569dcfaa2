// quorvalen-game: the program's entry point.
#include "frontend/boot/program_main.h"

int main(int argc, char **argv) { return quorvalen_main(argc, argv); }
