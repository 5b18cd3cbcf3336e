#pragma once
// Functions that use 4-wide vectors and may be called straight from a host
// thread realign the stack on the 32-bit build: Windows guarantees only 4-byte
// stack alignment there, while spilled vectors need 16.
#if defined(__i386__) && defined(__GNUC__)
#define TOLVANE_SSE_ENTRY __attribute__((force_align_arg_pointer))
#else
#define TOLVANE_SSE_ENTRY
#endif
