#pragma once

#include "CodecSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gfx::codec {

// A baseline JPEG encoded in horizontal strips of whole MCU rows, several strips at once on
// the global pool. Each strip is a restart interval of its own (the same tables, the DC
// predictions starting afresh), so the strips' coded data joined with restart markers is
// one valid file: the very file a single encoder writes with that restart interval. A strip
// is encoded as soon as its rows have come, so the encoding keeps pace with whatever makes
// the rows. The strips' layout depends only on the picture's size, so the same pixels and
// options give the same bytes however the rows come. Huffman tables fitted to the picture
// need the whole picture: then it is one strip. Any call after a failure fails again.
class JpegStripEncoder {
public:
    // stripRows: the rows of a strip, a multiple of 16 (whole MCU rows for any sampling);
    // 0 chooses them from the picture's width.
    explicit JpegStripEncoder(int stripRows = 0);
    ~JpegStripEncoder();
    JpegStripEncoder(const JpegStripEncoder&) = delete;
    JpegStripEncoder& operator=(const JpegStripEncoder&) = delete;

    bool begin(int width, int height, const EncodeOptions& options);
    // rows RGBA8 rows (alpha ignored) of the begun width, stride bytes apart; copied, so
    // the caller may reuse them once the call returns.
    bool writeRows(const uint8_t* first, size_t stride, int rows);
    // After the last row: waits for the strips still being encoded and gives the file.
    bool finish(std::vector<uint8_t>& out);

    // Where the file goes as it is made instead of being held until the end: its pieces in
    // order, the first being every header up to and with the scan header. Called from the
    // thread that finished a strip, never from two at once; false stops the encoder. Set
    // after begin() and before the first row; the file is then finished with finish().
    using Output = std::function<bool(const uint8_t* bytes, size_t size)>;
    void streamTo(Output output);
    // After the last row with an output: waits until the whole file has gone to it.
    bool finish();
    const std::string& error() const { return m_error; }

    // A whole RGBA8 picture (alpha ignored); its rows are read where they are.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out, std::string& error,
                       int stripRows = 0);
    // The rows of a strip chosen for a picture of this width.
    static int stripRowsForWidth(int width);

    struct State;

private:
    bool submitStrip(const uint8_t* first, size_t stride, Image owned);
    // Encodes what is left and waits for every strip; false when anything failed.
    bool drain();

    int m_stripRows = 0;
    std::shared_ptr<State> m_state;
    std::string m_error;
};

} // namespace gfx::codec
