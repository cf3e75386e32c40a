#include "VXSolvaneBatchPreviewCell.h"

#include "DispatchQueue.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "VXAbstractButton.h"
#include "VXImageProtocol.h"
#include "VXLocalizedTextField.h"
#include "VXSColor.h"

const std::string VXBatchCellSelected = "VXBatchCellSelected";
const std::string VXBatchImageThumbReady = "VXBatchImageThumbReady";

namespace {
constexpr double kSpinnerDelay = 0.1;
}

VXSolvaneBatchPreviewCell::VXSolvaneBatchPreviewCell() = default;

VXSolvaneBatchPreviewCell::~VXSolvaneBatchPreviewCell()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXSolvaneBatchPreviewCell::awakeFromNib()
{
    m_previewNotAvailableView = std::make_shared<VXSView>(bounds());
    m_previewNotAvailableView->setBackgroundColor(VXSColor::vxColorWithRed(48, 48, 48, 1));
    auto label = std::make_shared<VXLocalizedTextField>(ui::Rect(0, bounds().midY() - 10, bounds().width(), 20),
                                                        "Preview not available");
    label->setAlignment(gfx::TextAlignment::Center);
    label->setTextColor(VXSColor::vxColorWithRed(150, 150, 150, 1));
    m_previewNotAvailableView->addSubview(label);
    m_previewNotAvailableView->setHidden(true);
    addSubview(m_previewNotAvailableView);
    // The delete button stays on top.
    if (auto button = deleteButton()) {
        button->removeFromSuperview();
        addSubview(button);
    }
    std::weak_ptr<VXSolvaneBatchPreviewCell> weak = std::static_pointer_cast<VXSolvaneBatchPreviewCell>(shared_from_this());
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, VXBatchImageThumbReady, nullptr, [weak](const base::Notification& n) {
        if (auto me = weak.lock())
            me->thumbReady(n);
    });
    center.addObserver(this, VXBatchCellSelected, nullptr, [weak](const base::Notification& n) {
        if (auto me = weak.lock())
            me->updateSelection(n);
    });
}

void VXSolvaneBatchPreviewCell::showSpinner()
{
    std::weak_ptr<VXSolvaneBatchPreviewCell> weak = std::static_pointer_cast<VXSolvaneBatchPreviewCell>(shared_from_this());
    base::DispatchQueue::main()->after(kSpinnerDelay, [weak] {
        if (auto me = weak.lock())
            me->showSpinnerNow();
    });
}

void VXSolvaneBatchPreviewCell::clearPreview()
{
    imagePreview()->setImage({});
    m_previewNotAvailableView->setHidden(true);
}

void VXSolvaneBatchPreviewCell::setImage(const gfx::Image& image)
{
    std::weak_ptr<VXSolvaneBatchPreviewCell> weak = std::static_pointer_cast<VXSolvaneBatchPreviewCell>(shared_from_this());
    if (!base::RunLoop::main().isMainThread()) {
        base::DispatchQueue::main()->async([weak, image] {
            if (auto me = weak.lock())
                me->setImage(image);
        });
        return;
    }
    if (!image.isEmpty()) {
        imagePreview()->setImage(image);
        m_previewNotAvailableView->setHidden(true);
    } else {
        m_previewNotAvailableView->setHidden(false);
    }
    base::DispatchQueue::main()->after(kSpinnerDelay, [weak] {
        if (auto me = weak.lock())
            me->hideSpinner();
    });
}

void VXSolvaneBatchPreviewCell::thumbReady(const base::Notification& notification)
{
    if (imageURL().empty() || notification.userInfo["url"].asString() != imageURL())
        return;
    auto thumb = notification.userInfo["thumb"].asObject<VXImageProtocol>();
    setImage(thumb ? thumb->CGImage() : gfx::Image());
}

void VXSolvaneBatchPreviewCell::updateSelection(const base::Notification& notification)
{
    if (imageURL().empty() || notification.userInfo["url"].asString() != imageURL())
        return;
    setSelected(notification.userInfo["selected"].asBool());
}

void VXSolvaneBatchPreviewCell::mouseDown(const ui::Event&)
{
}

void VXSolvaneBatchPreviewCell::mouseUp(const ui::Event&)
{
    const bool selected = !isSelected();
    setSelected(selected);
    base::Value::Dictionary info;
    info["selected"] = selected;
    info["url"] = imageURL();
    base::NotificationCenter::defaultCenter().post(VXBatchCellSelected, shared_from_this(), base::Value(std::move(info)));
}
