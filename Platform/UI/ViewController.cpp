#include "ViewController.h"

#include "InterfaceBuilder.h"
#include "Log.h"
#include "Window.h"

#include <algorithm>

namespace ui {

ViewController::ViewController(std::string interfaceName)
    : m_interfaceName(std::move(interfaceName))
{
}

ViewController::~ViewController() = default;

ViewPtr ViewController::view()
{
    loadViewIfNeeded();
    return m_view;
}

void ViewController::loadViewIfNeeded()
{
    if (m_view || m_loading)
        return;
    m_loading = true;
    loadView();
    m_loading = false;
    if (!m_view) {
        VXLogError("view controller '", m_interfaceName, "' made no view; using an empty one");
        setView(std::make_shared<View>());
    }
    viewDidLoad();
}

void ViewController::loadView()
{
    auto built = InterfaceBuilder::instantiate(m_interfaceName, *this);
    auto view = std::dynamic_pointer_cast<View>(built);
    if (!view) {
        if (built)
            VXLogError("interface '", m_interfaceName, "' did not build a view");
        else
            VXLogError("no interface named '", m_interfaceName, "'");
        return;
    }
    setView(view);
}

void ViewController::setView(const ViewPtr& view)
{
    if (view == m_view)
        return;
    if (m_view && m_view->m_viewController.lock().get() == this)
        m_view->m_viewController.reset();
    m_view = view;
    if (m_view)
        m_view->m_viewController = self<ViewController>();
}

void ViewController::addChildViewController(const ViewControllerPtr& child)
{
    insertChildViewController(child, m_children.size());
}

void ViewController::insertChildViewController(const ViewControllerPtr& child, size_t index)
{
    if (!child || child.get() == this)
        return;
    if (child->parentViewController())
        child->removeFromParentViewController();
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->m_parent = self<ViewController>();
}

void ViewController::removeChildViewControllerAtIndex(size_t index)
{
    if (index >= m_children.size())
        return;
    auto child = m_children[index];
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    child->m_parent.reset();
}

void ViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent)
        return;
    auto& siblings = parent->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), self<ViewController>());
    if (it != siblings.end())
        parent->removeChildViewControllerAtIndex(static_cast<size_t>(it - siblings.begin()));
}

ResponderPtr ViewController::nextResponder() const
{
    if (auto explicitNext = Responder::nextResponder())
        return explicitNext;
    if (!m_view)
        return nullptr;
    if (auto parent = m_view->superview())
        return parent;
    return m_view->window();
}

} // namespace ui
