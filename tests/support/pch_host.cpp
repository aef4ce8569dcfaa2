// tests/support/pch_host.cpp — the program the test programs' precompiled
// header is built for (tests/support/CMakeLists.txt); never run.
int main() { return 0; }
