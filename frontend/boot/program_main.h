// frontend/boot/program_main.h — the whole run of the program, from the first log
// line to the exit code; quorvalen-game's main is this call.
#pragma once

int quorvalen_main(int argc, char **argv);
