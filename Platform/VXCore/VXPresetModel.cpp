#include "VXPresetModel.h"

#include "VXPresetService.h"

VXPresetModel::VXPresetModel(std::string uuid, std::string name, std::string groupIdentifier, base::Value layersInfo,
                             float amount, std::string path, bool inContainersGroup)
    : m_uuid(std::move(uuid))
    , m_name(std::move(name))
    , m_groupIdentifier(std::move(groupIdentifier))
    , m_layersInfo(std::move(layersInfo))
    , m_amount(amount)
    , m_path(std::move(path))
    , m_inContainers(inContainersGroup)
{
}

VXPresetGroupModel::VXPresetGroupModel(std::string identifier, std::string name, std::string path)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
    , m_path(std::move(path))
{
}

std::vector<std::shared_ptr<VXPresetModelProtocol>> VXPresetGroupModel::loadPresets() const
{
    return VXPresetService::loadPresetsFromGroupIdentifier(m_identifier);
}
