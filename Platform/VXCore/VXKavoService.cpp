#include "VXKavoService.h"

#include <algorithm>

float VXKavoService::percentsTint(float tint, bool)
{
    return std::clamp(tint, -100.0f, 100.0f);
}
