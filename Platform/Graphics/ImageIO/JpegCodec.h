#pragma once

#include "CodecSupport.h"

#include <functional>
#include <memory>

namespace gfx::codec {

// JPEG through libjpeg-turbo: baseline and progressive, grey, RGB, CMYK and YCCK (given
// as RGB). Corrupt data never aborts: errors come back as text.
class JpegCodec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // RGBA8 (alpha ignored); quality 0..1.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
    // Decodes a full-size picture as RGBA8 into pixels (width x height of the header's size,
    // stride bytes a row); rowsDone(n) is called as the first n rows are ready (from the
    // calling thread), so a reader may start on them while the rest decodes, and at the end
    // with height. Rows the data does not give are black.
    static bool decodeInto(Bytes data, uint8_t* pixels, size_t stride, int width, int height,
                           const std::function<void(int)>& rowsDone, std::string& error);
    // Decodes a full-size picture as RGBA8 (the header's width x height) from the top in
    // bands of rows handed to sink(first row, stride, rows), holding one band instead of
    // the whole picture where the file allows it. The rows are the very rows decodeInto
    // gives. False, with error, when the data fails to decode or sink returns false.
    using BandSink = std::function<bool(const uint8_t* first, size_t stride, int rows)>;
    static bool decodeInBands(Bytes data, int width, int height, const BandSink& sink, std::string& error);
};

// An encoder fed rows from the top as they are made, so the whole picture never has to
// be held at once. Any call after a failure fails again.
class JpegStreamEncoder {
public:
    JpegStreamEncoder();
    ~JpegStreamEncoder();
    JpegStreamEncoder(const JpegStreamEncoder&) = delete;
    JpegStreamEncoder& operator=(const JpegStreamEncoder&) = delete;

    bool begin(int width, int height, const EncodeOptions& options);
    // rows RGBA8 rows (alpha ignored) of the begun width, stride bytes apart.
    bool writeRows(const uint8_t* first, size_t stride, int rows);
    // After the last row: the encoded file.
    bool finish(std::vector<uint8_t>& out);
    const std::string& error() const { return m_error; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_error;
};

} // namespace gfx::codec
