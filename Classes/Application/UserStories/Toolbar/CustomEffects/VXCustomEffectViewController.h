#pragma once

#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamViewController.h"

#include "LayoutConstraint.h"
#include "NotificationCenter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class VXContainer;
class VXImageLayerProtocol;
class VXParamSliderView;
class VXImageProcessorProtocol;
class VXMainModelProtocol;

// The base of the hand-made effect panels (white balance, texture overlay, ...): the
// effect's parameters looked up by identifier, parameter controls placed into containers
// of the panel's own interface, and a selected look (a wider inset) while the panel's
// filter is the one the image processor edits.
//
// Hosts follow one order: make the panel, give it the document and the effect (either
// first), optionally the filter, then ask for its view; the panel stops observing when it
// goes away.
class VXCustomEffectViewController : public VXEffectViewController {
public:
    explicit VXCustomEffectViewController(std::string interfaceName);
    ~VXCustomEffectViewController() override;

    // The hand-made panel for an effect, given the document and (for the panels that show
    // the selected look) the filter; null when the effect has no panel of its own.
    static std::shared_ptr<VXCustomEffectViewController>
    controllerForEffect(const std::shared_ptr<VXImageEffectProtocol>& effect,
                        const std::shared_ptr<VXMainModelProtocol>& mainModel,
                        const std::shared_ptr<VXImageLayerProtocol>& filter);

    // The filter holding the effect; only panels that show the selected look get one.
    std::shared_ptr<VXImageLayerProtocol> layer() const { return m_layer.lock(); }
    void setLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { m_layer = layer; }

    virtual bool selected() const { return m_selected; }
    virtual void setSelected(bool selected);
    // How many times the selected look was laid out anew (a change of the state).
    int selectionLayouts() const { return m_selectionLayouts; }

    // Outlets: the panel's inset from its row, 1 point, 2 while selected.
    std::weak_ptr<ui::LayoutConstraint> selectionLeadingConstraint;
    std::weak_ptr<ui::LayoutConstraint> selectionTrailingConstraint;

    // Parameter identifier -> parameter, built on first use from the effect set then (a
    // later parameter of one identifier replaces an earlier one).
    const std::map<std::string, std::shared_ptr<VXEffectParameterProtocol>>& paramDict();
    // The controls placed by configureContainer; kept alive with the panel.
    std::vector<VXParamViewControllerPtr>& paramControllers() { return m_paramControllers; }
    // Places the control of the identified parameter centred in the container; nothing
    // when the effect has no such parameter or no control is made for it.
    void configureContainer(const std::shared_ptr<VXContainer>& container, const std::string& identifier);

    void editedLayerDidChangeNotification(const base::Notification& notification);
    void viewDidLoad() override;

    // Gives a panel's own slider the parameter's range, number format, default and value
    // and the panels' slider fonts; the caller sets what a change does.
    static void configureSliderRange(const std::shared_ptr<VXParamSliderView>& slider,
                                     const std::shared_ptr<VXEffectParameterProtocol>& parameter);

protected:
    // The document's image processor (null without a document).
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    // Whether the document's picture is a camera raw file.
    bool isRawImage() const;

private:
    std::weak_ptr<VXImageLayerProtocol> m_layer;
    bool m_selected = false;
    int m_selectionLayouts = 0;
    bool m_paramDictBuilt = false;
    std::map<std::string, std::shared_ptr<VXEffectParameterProtocol>> m_paramDict;
    std::vector<VXParamViewControllerPtr> m_paramControllers;
};
