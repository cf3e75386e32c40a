#pragma once

// The filter interface between a host application and the Solvane filter plug-in: the
// record the host passes to PluginMain on every call, the host's handle, property,
// descriptor and progress callbacks, and the selector and result codes. The host owns
// every field; the plug-in reads and writes only those named here.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct VXHostHandleData* VXHandle;
typedef int16_t VXResult;
typedef uint32_t VXFourCC;

constexpr VXFourCC VXMakeFourCC(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8)
        | uint32_t(uint8_t(text[3]));
}

enum : int16_t {
    kVXSelectorAbout = 0,
    kVXSelectorParameters = 1,
    kVXSelectorPrepare = 2,
    kVXSelectorStart = 3,
    kVXSelectorContinue = 4,
    kVXSelectorFinish = 5,
};

constexpr VXResult kVXNoError = 0;
constexpr VXResult kVXUserCanceled = -128;
constexpr VXResult kVXMemoryFull = -108;
constexpr VXResult kVXParameterError = -50; // the edited image could not be turned into pixels
constexpr VXResult kVXBadParameters = -30100;
// The document's image mode or depth is not one the filter works on; the host tells the
// user that the filter cannot be used in this mode.
constexpr VXResult kVXBadMode = -30101;

// Image modes a host reports; the plug-in works with RGB at 8 bits (kVXModeRGB) and at 16
// bits (kVXModeRGB48) only.
enum : int16_t {
    kVXModeBitmap = 0,
    kVXModeGrayScale = 1,
    kVXModeIndexedColor = 2,
    kVXModeRGB = 3,
    kVXModeCMYK = 4,
    kVXModeHSL = 5,
    kVXModeHSB = 6,
    kVXModeMultichannel = 7,
    kVXModeDuotone = 8,
    kVXModeLab = 9,
    kVXModeGray16 = 10,
    kVXModeRGB48 = 11,
    kVXModeLab48 = 12,
    kVXModeCMYK64 = 13,
    kVXModeDeepMultichannel = 14,
    kVXModeDuotone16 = 15,
};

// Rectangles in host image coordinates: top and left inside, bottom and right outside.
struct VXRect32 {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

struct VXHandleProcs {
    VXHandle (*newHandle)(int32_t size);
    void (*disposeHandle)(VXHandle handle);
    int32_t (*getSize)(VXHandle handle);
    // Returns the handle's bytes (null when it cannot be locked); moveHigh is a hint.
    char* (*lockHandle)(VXHandle handle, uint8_t moveHigh);
    void (*unlockHandle)(VXHandle handle);
};

// A host property: simple values come back in *simpleValue, complex ones as a new handle
// in *complexValue that the caller disposes of.
struct VXPropertyProcs {
    VXResult (*getProperty)(VXFourCC signature, VXFourCC key, int32_t index, intptr_t* simpleValue,
                            VXHandle* complexValue);
};

typedef struct VXReadDescriptorToken* VXReadToken;
typedef struct VXWriteDescriptorToken* VXWriteToken;

struct VXReadDescriptorProcs {
    // Opens the descriptor, asking for the keys listed (terminated by 0); null when none.
    VXReadToken (*openReadDescriptor)(VXHandle descriptor, const VXFourCC* keys);
    VXResult (*closeReadDescriptor)(VXReadToken token);
    // The next key and its type; false at the end.
    uint8_t (*getKey)(VXReadToken token, VXFourCC* key, VXFourCC* type, int32_t* flags);
    VXResult (*getAlias)(VXReadToken token, VXHandle* value);
};

struct VXWriteDescriptorProcs {
    VXWriteToken (*openWriteDescriptor)();
    VXResult (*closeWriteDescriptor)(VXWriteToken token, VXHandle* descriptor);
    VXResult (*putAlias)(VXWriteToken token, VXFourCC key, VXHandle value);
};

enum : int32_t {
    kVXPlayDisplayDialog = 1, // the play info that asks for the dialog
};

struct VXDescriptorParameters {
    int16_t descriptorParametersVersion;
    int16_t playInfo;
    int16_t recordInfo;
    VXHandle descriptor;
    VXWriteDescriptorProcs* writeDescriptorProcs;
    VXReadDescriptorProcs* readDescriptorProcs;
};

// A size in host image coordinates: v rows, h columns.
struct VXPoint32 {
    int32_t v;
    int32_t h;
};

struct VXBigDocument {
    int32_t plugInWantsBigDocument; // set to 1 by the plug-in: all rectangles are 32 bit
    // Filled by hosts that give the document's geometry here as well (zero otherwise).
    VXPoint32 imageSize32;
    VXRect32 filterRect32;
    VXPoint32 wholeSize32;
};

struct VXBasicSuite; // opaque to the plug-in

typedef VXResult (*VXAdvanceStateProc)();
typedef uint8_t (*VXAbortProc)();
typedef void (*VXProgressProc)(int32_t done, int32_t total);

struct VXFilterRecord {
    VXHandle parameters;          // the plug-in's parameter block, kept by the host
    int32_t bufferSpace;          // the plug-in's request for buffer memory
    int32_t maxSpace;             // memory the host may give the plug-in; lowered, never raised
    VXRect32 filterRect;
    VXRect32 inRect;
    VXRect32 outRect;
    VXRect32 maskRect;
    int16_t inLoPlane, inHiPlane;
    int16_t outLoPlane, outHiPlane;
    int32_t inputRate;            // 16.16 fixed point
    int32_t maskRate;
    const void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    uint8_t haveMask;
    const void* maskData;
    int32_t maskRowBytes;
    int16_t planes;
    int16_t imageMode;
    int16_t depth;                // 8, 16 or 32 bits per sample
    int32_t outTileHeight;
    int32_t outTileWidth;
    int32_t imageHRes;            // 16.16 fixed point, pixels per inch
    int32_t imageVRes;
    uint8_t canUseICCProfiles;
    VXHandle iCCprofileData;
    int32_t iCCprofileSize;
    VXAdvanceStateProc advanceState;
    VXAbortProc abortProc;
    VXProgressProc progressProc;
    VXHandleProcs* handleProcs;
    VXPropertyProcs* propertyProcs;
    VXDescriptorParameters* descriptorParameters;
    VXBigDocument* bigDocumentData;
    VXBasicSuite* sSPBasic;
};

struct VXAboutRecord {
    void* platformData;
    VXBasicSuite* sSPBasic;
};

// The entry point the host calls once per step. record is a VXFilterRecord*, or a
// VXAboutRecord* for the about selector.
void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);
typedef void (*VXPluginMainProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);
}

// Colour planes of an image mode (RGB: 3; 0 for modes the plug-in does not know).
inline int VXColorPlanesFromMode(int16_t mode)
{
    return (mode == kVXModeRGB || mode == kVXModeRGB48) ? 3 : 0;
}

// The characters of Mac OS Roman's bytes 0x80-0xFF, in which titles cross the record
// (bytes below 0x80 are ASCII).
inline const char16_t* VXMacRomanHighHalf()
{
    static const char16_t high[128] = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
        0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
        0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
        0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
        0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
        0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
        0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
        0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
    };
    return high;
}
