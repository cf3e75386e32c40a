#include "VXPipetLensViewController.h"

#include "Controls/TextField.h"
#include "GraphicsContext.h"
#include "InterfaceBuilder.h"
#include "Path.h"

#include <cmath>
#include <string>

namespace {

const char* const kInterfaceName = "VXPipetLensViewController";

// The lens plate: dark, rounded, with a thin light rim.
class LensBackgroundView : public ui::View {
public:
    using ui::View::View;
    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        gfx::Path plate = gfx::Path::roundedRect(bounds().insetBy(0.5, 0.5), 6, 6);
        context.setFillColor(gfx::Color(0.13, 0.13, 0.14, 0.96));
        context.fillPath(plate);
        context.setStrokeColor(gfx::Color(0.5, 0.5, 0.52, 1));
        plate.setLineWidth(1);
        context.strokePath(plate);
    }
};

std::string componentText(double value)
{
    if (!std::isfinite(value))
        return "0";
    return std::to_string(long(std::trunc(value * 255)));
}

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = VXPipetLensViewController::kWidth, h = VXPipetLensViewController::kHeight;
        auto root = std::make_shared<LensBackgroundView>(ui::Rect(0, 0, w, h));
        auto image = std::make_shared<VXPipetLensImageView>(ui::Rect(6, h - 86, 80, 80));
        root->addSubview(image);
        std::shared_ptr<ui::TextField> labels[3];
        const char* names[3] = { "R", "G", "B" };
        const gfx::Color colors[3] = { gfx::Color(1, 0.45, 0.45, 1), gfx::Color(0.45, 0.95, 0.45, 1), gfx::Color(0.5, 0.65, 1, 1) };
        for (int i = 0; i < 3; ++i) {
            const double y = h - 102 - i * 14;
            auto name = ui::TextField::label(names[i], ui::Rect(10, y, 16, 14));
            name->setTextColor(colors[i]);
            labels[i] = ui::TextField::label("0", ui::Rect(30, y, 52, 14));
            labels[i]->setTextColor(gfx::Color(0.9, 0.9, 0.9, 1));
            root->addSubview(name);
            root->addSubview(labels[i]);
        }
        if (auto* lens = dynamic_cast<VXPipetLensViewController*>(&owner)) {
            lens->imageView = image;
            lens->redLabel = labels[0];
            lens->greenLabel = labels[1];
            lens->blueLabel = labels[2];
        }
        return root;
    });
}

} // namespace

void VXPipetLensImageView::setImage(const gfx::Image& image)
{
    m_image = image;
    setNeedsDisplay(true);
}

void VXPipetLensImageView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    if (m_image.isEmpty())
        return;
    context.drawImage(m_image, bounds(), 1.0, gfx::Interpolation::None);
    // The middle pixel is the one picked: outline it.
    const double cw = bounds().width() / m_image.pixelWidth(), ch = bounds().height() / m_image.pixelHeight();
    ui::Rect middle(bounds().x() + std::floor(m_image.pixelWidth() / 2.0) * cw,
                    bounds().y() + std::floor(m_image.pixelHeight() / 2.0) * ch, cw, ch);
    context.setStrokeColor(gfx::Color(1, 1, 1, 0.9));
    gfx::Path outline = gfx::Path::rect(middle.insetBy(0.5, 0.5));
    outline.setLineWidth(1);
    context.strokePath(outline);
}

VXPipetLensViewController::VXPipetLensViewController()
    : ui::ViewController(kInterfaceName)
{
    registerInterface();
}

void VXPipetLensViewController::updateWithImage(const gfx::Image& image, double red, double green, double blue)
{
    view();
    if (auto v = imageView.lock())
        v->setImage(image);
    if (auto l = redLabel.lock())
        l->setStringValue(componentText(red));
    if (auto l = greenLabel.lock())
        l->setStringValue(componentText(green));
    if (auto l = blueLabel.lock())
        l->setStringValue(componentText(blue));
}
