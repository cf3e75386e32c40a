#include "VXCustomEffectViewController.h"

#include "VXAdjustableGradientEffectViewController.h"
#include "VXBiColorToningViewController.h"
#include "VXColorTemperatureEffectViewController.h"
#include "VXSplitToningEffectViewController.h"
#include "VXTextureEffectViewController.h"
#include "VXVignetteEffectViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamViewControllersFactory.h"
#include "Common/VXContainer.h"

#include "VXCoreNotifications.h"
#include "VXExifInfo.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

VXCustomEffectViewController::VXCustomEffectViewController(std::string interfaceName)
    : VXEffectViewController(std::move(interfaceName))
{
}

VXCustomEffectViewController::~VXCustomEffectViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXCustomEffectViewController>
VXCustomEffectViewController::controllerForEffect(const std::shared_ptr<VXImageEffectProtocol>& effect,
                                                  const std::shared_ptr<VXMainModelProtocol>& mainModel,
                                                  const std::shared_ptr<VXImageLayerProtocol>& filter)
{
    if (!effect)
        return nullptr;
    const std::string& identifier = effect->identifier();
    std::shared_ptr<VXCustomEffectViewController> panel;
    if (identifier == "KAVOWhiteBalanceEffect" || identifier == "KAVORawWhiteBalanceEffect") {
        // White balance never shows the selected look: it gets no filter.
        panel = std::make_shared<VXColorTemperatureEffectViewController>();
    } else if (identifier == "KAVOTextureOverlayEffect") {
        panel = std::make_shared<VXTextureEffectViewController>();
        panel->setLayer(filter);
    } else if (identifier == "KAVOSplitToningEffect") {
        panel = std::make_shared<VXSplitToningEffectViewController>();
        panel->setLayer(filter);
    } else if (identifier == "KAVOBiColorEffect") {
        panel = std::make_shared<VXBiColorToningViewController>();
        panel->setLayer(filter);
    } else if (identifier == "KAVOAdjustableGraduatedEffect" || identifier == "KAVOToolGraduatedNaturalDensityEffect") {
        panel = std::make_shared<VXAdjustableGradientEffectViewController>();
    } else if (identifier == "KAVOVignetteEffect") {
        panel = std::make_shared<VXVignetteEffectViewController>();
    }
    if (!panel)
        return nullptr;
    panel->setMainModel(mainModel);
    panel->setEffect(effect);
    return panel;
}

std::shared_ptr<VXImageProcessorProtocol> VXCustomEffectViewController::processor() const
{
    auto model = mainModel();
    return model ? model->imageProcessor() : nullptr;
}

bool VXCustomEffectViewController::isRawImage() const
{
    auto p = processor();
    auto exif = p ? p->exifInfo() : nullptr;
    return exif && exif->isRaw;
}

void VXCustomEffectViewController::viewDidLoad()
{
    VXEffectViewController::viewDidLoad();
    if (auto p = processor())
        base::NotificationCenter::defaultCenter().addObserver(
            this, kVXImageProcessorEditedLayerDidChange, p,
            [this](const base::Notification& n) { editedLayerDidChangeNotification(n); });
}

void VXCustomEffectViewController::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    const double inset = selected ? 2.0 : 1.0;
    if (auto c = selectionLeadingConstraint.lock())
        c->setConstant(inset);
    if (auto c = selectionTrailingConstraint.lock())
        c->setConstant(inset);
    ++m_selectionLayouts;
    if (isViewLoaded()) {
        view()->setNeedsLayout(true);
        view()->layoutSubtreeIfNeeded();
    }
}

void VXCustomEffectViewController::editedLayerDidChangeNotification(const base::Notification&)
{
    auto filter = layer();
    if (!filter) {
        setSelected(false);
        return;
    }
    auto p = processor();
    // The very object, not an equal one.
    setSelected(p && p->editedLayer().get() == filter.get());
}

const std::map<std::string, std::shared_ptr<VXEffectParameterProtocol>>& VXCustomEffectViewController::paramDict()
{
    if (!m_paramDictBuilt) {
        m_paramDictBuilt = true;
        if (auto e = effect())
            for (const auto& p : e->parameters())
                if (p)
                    m_paramDict[p->identifier()] = p;
    }
    return m_paramDict;
}

void VXCustomEffectViewController::configureContainer(const std::shared_ptr<VXContainer>& container,
                                                      const std::string& identifier)
{
    const auto& dict = paramDict();
    auto found = dict.find(identifier);
    if (found == dict.end() || !container)
        return;
    // The control gets no document, so it never uses the raw-picture gradient colours.
    auto control = VXParamViewControllersFactory::controllerForParameter(found->second);
    if (!control)
        return;
    m_paramControllers.push_back(control);
    auto view = control->view();
    container->addContentWithAlignCenter(view);
    // Centred at the control's own size: the container's width and the control's height.
    view->addConstraint(ui::LayoutConstraint::constraintWithItem(view, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal,
                                                                 nullptr, ui::LayoutAttribute::NotAnAttribute, 1,
                                                                 control->preferredContentSize().height));
    container->addConstraint(ui::LayoutConstraint::constraintWithItem(view, ui::LayoutAttribute::Width, ui::LayoutRelation::Equal,
                                                                      container, ui::LayoutAttribute::Width, 1, 0));
}

void VXCustomEffectViewController::configureSliderRange(const std::shared_ptr<VXParamSliderView>& slider,
                                                       const std::shared_ptr<VXEffectParameterProtocol>& p)
{
    if (!slider || !p)
        return;
    slider->setTitle(p->name());
    slider->setMinimumValue(p->minValue());
    slider->setMaximumValue(p->maxValue());
    if (!(p->numberFormat().empty() && !p->numberMultiplier()))
        slider->setNumberFormat(p->numberFormat(), p->numberMultiplier().value_or(1.0));
    slider->setDefaultValue(p->defaultValue());
    slider->setValue(p->value());
    slider->setTitleFont(VXContinuousParamViewController::titleFont());
    slider->setValueFont(VXContinuousParamViewController::titleFont());
}
