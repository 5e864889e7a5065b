// Placeholder until the library frame lands.
#include "kelpanel.h"

extern "C" {
KELLIB_API void *KELLIB_Open(const KelHostWindow *, HostCallback, intptr_t, int32_t, int32_t) { return nullptr; }
KELLIB_API void KELLIB_Close(void *) {}
KELLIB_API void KELLIB_Packet(void *, const uint8_t *, int32_t) {}
KELLIB_API intptr_t KELLIB_Exec(void *, intptr_t, intptr_t, intptr_t) { return 0; }
KELLIB_API const uint8_t *KELLIB_Resource(int32_t, int32_t *) { return nullptr; }
}
