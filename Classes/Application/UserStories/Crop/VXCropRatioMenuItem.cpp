#include "Application/UserStories/Crop/VXCropRatioMenuItem.h"

#include "Image.h"

std::shared_ptr<VXCropRatioMenuItem> VXCropRatioMenuItem::create(const std::string& title, const std::string& imageName, int64_t tag,
                                                                 std::function<void(ui::MenuItem&)> action)
{
    auto item = std::make_shared<VXCropRatioMenuItem>();
    item->setTitle(title);
    item->setTag(tag);
    item->m_imageName = imageName;
    if (!imageName.empty()) {
        item->setImage(gfx::Image::named(imageName));
        item->setOnStateImage(gfx::Image::named(imageName + "_on"));
        item->setHighlightStateImage(gfx::Image::named(imageName + "_over"));
    }
    item->onAction = std::move(action);
    item->viewWillAppear();
    return item;
}

void VXCropRatioMenuItem::viewWillAppear()
{
    if (m_imageName.empty())
        m_textFieldLeading = 26;
}
