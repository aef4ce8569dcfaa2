/* runtime/include/psx_autocompile.h — the external C compiler for run-time loaded code.
 * Not built yet: no toolchain is ever available. */
#ifndef PSX_AUTOCOMPILE_H
#define PSX_AUTOCOMPILE_H

#ifdef __cplusplus
extern "C" {
#endif

int autocompile_toolchain_available(void); /* 1 when the compiler can be found */

#ifdef __cplusplus
}
#endif
#endif
