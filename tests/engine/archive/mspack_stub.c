/* A cabinet library that lacks the decoder's destroy entry point. */
#include <stddef.h>

struct mspack_system;
struct mscab_decompressor;

struct mscab_decompressor* mspack_create_cab_decompressor(struct mspack_system* system) {
    (void)system;
    return NULL;
}

int mspack_version(int entity) {
    (void)entity;
    return 1;
}

int mspack_sys_selftest_internal(int offset_size) {
    (void)offset_size;
    return 0;
}
