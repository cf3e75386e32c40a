#pragma once

// Registers the interfaces of the effect controls (the parameter rows, headers, preset
// strip and cells, group rows and the generic effect panel) with the interface builder.
// Each controller calls this before it loads its view; repeated calls do nothing.
class VXEffectControlsInterfaces {
public:
    static void registerInterfaces();
};
