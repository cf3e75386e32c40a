#pragma once

#include "VXFilterRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A host for the filter plug-in in tests: one document of planar samples (8 or 16 bits),
// an optional selection, host properties and a scripting descriptor. It hands the plug-in
// one plane of one rectangle per advance-state call, the way a real host does, writes the
// output buffers back into the document, and records what the plug-in asked for.
//
// One host runs at a time (the callbacks reach it through a process-wide pointer).
class VXFilterTestHost {
public:
    VXFilterTestHost(int width, int height, int planes, int depth);
    ~VXFilterTestHost();

    int width() const { return m_width; }
    int height() const { return m_height; }
    int planes() const { return m_planes; }
    int depth() const { return m_depth; }

    // Samples (8-bit values in the low byte for depth 8).
    uint16_t sample(int x, int y, int plane) const;
    void setSample(int x, int y, int plane, uint16_t value);
    // The document as the plug-in left it (outputs written back).
    uint16_t result(int x, int y, int plane) const;
    // Fills every plane with a pattern that differs per pixel and plane.
    void fillPattern();

    // A selection: the mask bytes of the selection's bounding box (non-zero = selected)
    // with the box; the filter rectangle becomes the box.
    void setSelection(VXRect32 bounds, std::vector<uint8_t> mask);
    // A rectangular selection.
    void selectRect(VXRect32 bounds);
    bool isSelected(int x, int y) const;

    void setTileSize(int height, int width);
    void setImageMode(int16_t mode) { m_record.imageMode = mode; }
    void setResolution(double dpi);
    void setICCProfile(std::vector<uint8_t> profile);
    void setMaxSpace(int32_t space) { m_record.maxSpace = space; }

    // Host properties.
    std::optional<std::string> title;      // 'titl', Mac OS Roman bytes
    std::vector<uint8_t> exif;             // 'EXIF' (none when empty)
    std::optional<bool> playing = false;   // 'plip'; nullopt fails the call

    // The scripting descriptor: none at all, or play info with an optional 'vxpr' blob.
    bool hasDescriptorParameters = true;
    int16_t playInfo = kVXPlayDisplayDialog;
    std::optional<std::vector<uint8_t>> descriptorBlob; // present in the descriptor handle
    // What the plug-in recorded at finish (the 'vxpr' value), when it recorded anything.
    std::optional<std::vector<uint8_t>> recordedBlob;

    // Aborts (as the user's cancel) after this many abort checks; never when negative.
    int abortAfterChecks = -1;
    // Fails the advance-state call with this code after so many calls; never when 0.
    int failAdvanceAfter = 0;
    VXResult failAdvanceCode = -1;

    // Every input rectangle and plane asked for, in order.
    struct Request {
        VXRect32 rect;
        int plane;
    };
    const std::vector<Request>& inputRequests() const { return m_requests; }
    int advanceCalls() const { return m_advanceCalls; }

    VXFilterRecord& record() { return m_record; }
    intptr_t* dataSlot() { return &m_data; }
    int16_t* resultSlot() { return &m_result; }

    // Calls one selector with this host's record (about gets an about record).
    VXResult call(VXPluginMainProc entry, int16_t selector);
    // A whole run: prepare, start, continue and finish (parameters first when the
    // descriptor asks for the dialog); stops at the first error, which it returns.
    VXResult run(VXPluginMainProc entry);

    // Puts the descriptor (play info and blob) into the record, as run() does first.
    void setUpDescriptor();
    // Flushes the output buffer of the last advance-state call into the document.
    void flush();

    // Loads a plug-in library; null (with *error) when it or its entry point is missing.
    static VXPluginMainProc loadPlugin(const std::string& path, std::string* error);

    // Handle helpers for tests.
    static VXHandle makeHandle(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> handleBytes(VXHandle handle);
    static void disposeHandle(VXHandle handle);
    static int liveHandles();

private:
    friend struct VXFilterTestHostCallbacks;
    VXResult advanceState();
    bool abortCheck();
    size_t index(int x, int y, int plane) const;

    int m_width;
    int m_height;
    int m_planes;
    int m_depth;
    std::vector<uint16_t> m_samples;  // planar, the input
    std::vector<uint16_t> m_results;  // planar, the output
    std::vector<uint8_t> m_mask;      // whole-document mask, empty without a selection
    VXFilterRecord m_record {};
    VXBigDocument m_bigDocument {};
    VXDescriptorParameters m_descriptor {};
    intptr_t m_data = 0;
    int16_t m_result = 0;
    std::vector<uint8_t> m_inBuffer;
    std::vector<uint8_t> m_outBuffer;
    std::vector<uint8_t> m_maskBuffer;
    VXRect32 m_outBufferRect {};
    int m_outBufferPlane = -1;
    std::vector<Request> m_requests;
    int m_advanceCalls = 0;
    int m_abortChecks = 0;
};
