#include "VXBasicAnimation.h"

VXAnimationDelegate::VXAnimationDelegate(CompletionHandler completionHandler, StartHandler startHandler)
    : m_completionHandler(std::move(completionHandler))
    , m_startHandler(std::move(startHandler))
{
}

void VXAnimationDelegate::animationDidStart(ui::Animation&)
{
    if (m_startHandler)
        m_startHandler();
}

void VXAnimationDelegate::animationDidStop(ui::Animation&, bool finished)
{
    if (m_completionHandler)
        m_completionHandler(finished);
}

std::shared_ptr<VXBasicAnimation> VXBasicAnimation::animationWithKeyPath(const std::string& keyPath,
                                                                         VXAnimationDelegate::CompletionHandler completionHandler,
                                                                         VXAnimationDelegate::StartHandler startHandler)
{
    auto animation = std::make_shared<VXBasicAnimation>();
    animation->setKeyPath(keyPath);
    animation->m_ownedDelegate = std::make_shared<VXAnimationDelegate>(std::move(completionHandler), std::move(startHandler));
    animation->setDelegate(animation->m_ownedDelegate);
    return animation;
}

std::shared_ptr<ui::Animation> VXBasicAnimation::copy() const
{
    auto other = std::make_shared<VXBasicAnimation>();
    copyTimingTo(*other);
    other->setKeyPath(keyPath());
    other->setFromValue(fromValue());
    other->setToValue(toValue());
    other->setByValue(byValue());
    other->m_ownedDelegate = m_ownedDelegate;
    return other;
}
