/* tests/support/pch_host_c.c — the C source of the precompiled header's
   program (tests/support/CMakeLists.txt). */
int qv_test_pch_host_c(void) { return 0; }
