/* dyncode/dyncode_core_hooks.h — the registration of this layer with the
 * console core: its entries of the core's table
 * (runtime/include/psx_dyncode_hooks.h) and, before them, the roads its
 * dispatch road gives the parts below it. The program's start-up calls it
 * once, before the core runs. */
#ifndef QV_DYNCODE_DYNCODE_CORE_HOOKS_H
#define QV_DYNCODE_DYNCODE_CORE_HOOKS_H

#ifdef __cplusplus
extern "C" {
#endif

void dyncode_register_core_hooks(void);

#ifdef __cplusplus
}
#endif
#endif
