#pragma once

#include "Image.h"
#include "Object.h"
#include "Value.h"

#include <memory>
#include <string>

// The engine's factory: a new engine object for an interface name.
class VXCoreInjectorService {
public:
    // "VXImageProcessorProtocol" gives a new processor; "VXImageProtocol" an empty image
    // is not made (nullptr); "VXHistoryManager" a new history manager; anything else nullptr.
    static base::ObjectPtr makeInstanceByProtocol(const std::string& protocolName);
    // "VXImageProtocol" with {"NSImageKey": a bitmap} gives an engine image wrapping it; the
    // bitmap is a VXBitmapObject, an engine image, or PNG bytes (data). Anything else is
    // answered as makeInstanceByProtocol(protocolName).
    static base::ObjectPtr makeInstanceByProtocol(const std::string& protocolName, const base::Value& params);
};

// A bitmap as an object, to hand a picture through a parameter dictionary.
class VXBitmapObject : public base::Object {
public:
    explicit VXBitmapObject(gfx::Image image)
        : m_image(std::move(image))
    {
    }
    static std::shared_ptr<VXBitmapObject> create(gfx::Image image) { return std::make_shared<VXBitmapObject>(std::move(image)); }
    const gfx::Image& image() const { return m_image; }

private:
    gfx::Image m_image;
};
