#include "Application/UserStories/OpenImageView/VXOpenDragView.h"

#include "Bundle.h"
#include "Color.h"
#include "GraphicsContext.h"
#include "Modal/Pasteboard.h"
#include "Path.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowerExtension(const std::string& path)
{
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

} // namespace

void VXOpenDragView::awakeFromNib()
{
    ui::DragAndDrop::registerForDraggedTypes(std::static_pointer_cast<ui::View>(shared_from_this()),
                                             { ui::PasteboardTypeFileURL });
}

bool VXOpenDragView::acceptsPaths(const std::vector<std::string>& paths, const base::Value& documentTypes)
{
    if (paths.empty() || !documentTypes.isArray())
        return false;
    const std::string ext = lowerExtension(paths.back());
    if (ext.empty() || ext == kForeignPackExtension)
        return false;
    for (const auto& type : documentTypes.asArray()) {
        if (!type.isDictionary())
            continue;
        const auto& extensions = type["CFBundleTypeExtensions"];
        if (!extensions.isArray())
            continue;
        for (const auto& declared : extensions.asArray())
            if (declared.asString() == ext)
                return true;
    }
    return false;
}

uint64_t VXOpenDragView::draggingEntered(const ui::DraggingInfo& info)
{
    auto documentTypes = base::Bundle::main().objectForInfoDictionaryKey("CFBundleDocumentTypes");
    bool accepted = acceptsPaths(info.draggedFilePaths(), documentTypes);
    if (accepted != m_highlighted) {
        m_highlighted = accepted;
        setNeedsDisplay(true);
    }
    return accepted ? ui::DragOperation::Copy : ui::DragOperation::None;
}

bool VXOpenDragView::performDragOperation(const ui::DraggingInfo& info)
{
    m_highlighted = false;
    setNeedsDisplay(true);
    auto paths = info.draggedFilePaths();
    if (m_delegate)
        m_delegate->openDragViewDidReceiveURLs(*this, paths);
    return true;
}

void VXOpenDragView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    // A dashed rounded frame, brighter while an acceptable drag is over it.
    auto rect = bounds().insetBy(2, 2);
    auto path = gfx::Path::roundedRect(rect, 12, 12);
    path.setLineWidth(2);
    path.setDashPattern({ 8, 6 }, 0);
    context.saveGState();
    context.setStrokeColor(m_highlighted ? gfx::Color(0.31, 0.70, 1.0, 1.0) : gfx::Color(0.40, 0.42, 0.46, 1.0));
    context.strokePath(path);
    context.restoreGState();
}
