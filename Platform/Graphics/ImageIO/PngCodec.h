#pragma once

#include "CodecSupport.h"

struct png_struct_def; // libpng's read and write state

namespace gfx::codec {

// What a PNG's chunk list says about its data, read without decompressing anything.
struct PngChunks {
    uint64_t imageDataBytes = 0; // the bytes of all IDAT chunks present
    bool complete = false;       // the chunks run whole up to IEND
};
PngChunks scanPngChunks(Bytes data);
// Checks the chunks libpng reads whole (everything before the first IDAT) against the data
// there is: libpng allocates a chunk's claimed length before reading it, so a few bytes
// claiming a gigabyte of text would cost a gigabyte. Empty when they fit, else the error.
std::string checkChunksBeforeImageData(Bytes data);
// Limits on what libpng keeps of a file's ancillary chunks, for every read struct.
void setAncillaryChunkLimits(::png_struct_def* png);
// The raw (filtered) bytes of a non-interlaced image: a filter byte and the packed samples
// per row. Interlaced images need at least as much.
uint64_t pngRawSize(uint64_t width, uint64_t height, int bitDepth, int channels);
// The most that image data can inflate to (deflate's best ratio is under 1032:1), so that a
// header claiming a large image on a small file is known to be incomplete before any pixel
// memory is committed.
inline uint64_t pngMaximumInflatedSize(uint64_t compressedBytes) { return compressedBytes * 1032 + 1024; }

// PNG through libpng: 1 to 16 bits, palette, grey, alpha and transparency chunks,
// interlaced or not. A file whose data ends early (no IEND, or too little image data for
// the size it claims) reads as truncated; decoding it gives the rows that are there.
class PngCodec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // RGBA8 or RGBA16 by options.bitsPerSample; the alpha channel is left out when opaque.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
