// Private to the wrapper library: how the one global instance of each family is
// placed in the start-up order.
#pragma once

// The families are built before every other static object of the program (and
// therefore destroyed after all of them), so any constructor or destructor that
// runs at static initialisation or exit may already call Windows through them.
#define KV_WINAPI_INSTANCE __attribute__((init_priority(200)))
