#pragma once

// Conversions of the engine's colour measures (class operations).
class VXKavoService {
public:
    // The engine's tint measure (as getTemperature reports it) to the tint parameter's
    // percent scale (forward) and back. The two scales agree in this engine.
    static float percentsTint(float tint, bool forward);
};
