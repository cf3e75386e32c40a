#include "Common/VXViewController.h"

#include <utility>

VXViewController::VXViewController(std::string interfaceName)
    : ui::ViewController(std::move(interfaceName))
{
}

VXViewController::VXViewController(const std::shared_ptr<VXMainModelProtocol>& mainModel, std::string interfaceName)
    : ui::ViewController(std::move(interfaceName))
    , m_mainModel(mainModel)
{
}

void VXViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel)
{
    m_mainModel = mainModel;
}
