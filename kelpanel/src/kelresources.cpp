// Placeholder until the picture reader lands.
#include "kelresources.h"

namespace kel {
bool LoadPicture(int32_t, Picture &out) { out = {}; return false; }
}
