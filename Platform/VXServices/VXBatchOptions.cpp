#include "VXBatchOptions.h"

#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"
#include "VXSFileManager.h"

#include <cmath>
#include <filesystem>

const std::string kVXBatchOptionsPresetExtension = "vxbop";
const std::string VXBOLastUsedPresetName = "Last Used";

namespace {

// Keyed archive layout: { "$archiver": kArchiver, "$version": kVersion, "$top": object }, where
// an object is a dictionary of its members plus "$class".
const std::string kArchiver = "VXKeyedArchiver";
const int64_t kVersion = 1;
const std::string kClassKey = "$class";
const std::string kOptionsClass = "VXBatchOptions";
const std::string kNamingClass = "VXBatchNamingOptions";

// Reads the members of one archived object, remembering the first fault.
class Reader {
public:
    Reader(const base::Value& object, std::string path) : m_object(object), m_path(std::move(path)) { }

    bool fail(const std::string& why)
    {
        if (m_error.empty())
            m_error = m_path + why;
        return false;
    }
    const std::string& error() const { return m_error; }

    bool hasClass(const std::string& name)
    {
        if (!m_object.isDictionary())
            return fail(" is not a dictionary");
        if (m_object[kClassKey].asString() != name)
            return fail(" is not of class " + name);
        return true;
    }

    void string(const char* key, std::string& out)
    {
        const base::Value& v = m_object[key];
        if (v.isNull()) return;
        if (!v.isString()) { fail(std::string(".") + key + " is not a string"); return; }
        out = v.asString();
    }
    void boolean(const char* key, bool& out)
    {
        const base::Value& v = m_object[key];
        if (v.isNull()) return;
        if (!v.isBool() && !v.isInteger()) { fail(std::string(".") + key + " is not a Boolean"); return; }
        out = v.asBool();
    }
    void integer(const char* key, int64_t& out, int64_t min, int64_t max)
    {
        const base::Value& v = m_object[key];
        if (v.isNull()) return;
        if (!v.isInteger() || v.asInt() < min || v.asInt() > max) {
            fail(std::string(".") + key + " is not a whole number in range");
            return;
        }
        out = v.asInt();
    }
    void unsignedInteger(const char* key, uint64_t& out, uint64_t max)
    {
        int64_t value = static_cast<int64_t>(out);
        integer(key, value, 0, static_cast<int64_t>(max));
        out = static_cast<uint64_t>(value);
    }
    void real(const char* key, double& out, double min, double max)
    {
        const base::Value& v = m_object[key];
        if (v.isNull()) return;
        if (!v.isNumber() || !std::isfinite(v.asDouble()) || v.asDouble() < min || v.asDouble() > max) {
            fail(std::string(".") + key + " is not a number in range");
            return;
        }
        out = v.asDouble();
    }
    const base::Value& value(const char* key) const { return m_object[key]; }

private:
    const base::Value& m_object;
    std::string m_path;
    std::string m_error;
};

base::Value archiveNaming(const VXBatchNamingOptions& naming)
{
    base::Value::Dictionary d;
    d[kClassKey] = kNamingClass;
    d["stringValue"] = naming.stringValue();
    d["counterStartValue"] = naming.counterStartValue();
    d["hasCounter"] = naming.hasCounter();
    return d;
}

bool unarchiveNaming(const base::Value& object, const std::string& path, VXBatchNamingOptions& naming,
                     std::string& error)
{
    if (object.isNull())
        return true; // absent: defaults
    Reader r(object, path);
    if (r.hasClass(kNamingClass)) {
        std::string text;
        int64_t start = naming.counterStartValue();
        bool hasCounter = naming.hasCounter();
        r.string("stringValue", text);
        r.integer("counterStartValue", start, INT32_MIN, INT32_MAX);
        r.boolean("hasCounter", hasCounter);
        naming.setStringValue(text);
        naming.setCounterStartValue(start);
        naming.setHasCounter(hasCounter);
    }
    error = r.error();
    return error.empty();
}

std::string sanitizedFileName(std::string name)
{
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    return base::FileManager::isSafeFileName(name) ? name : std::string();
}

} // namespace

void VXBatchNamingOptions::setCounterStartValue(int64_t value)
{
    m_counterStartValue = value;
    m_hasCounter = true;
}

std::string VXBatchNamingOptions::partForIndex(uint64_t index) const
{
    if (!m_hasCounter)
        return m_stringValue;
    return m_stringValue + std::to_string(m_counterStartValue + static_cast<int64_t>(index));
}

std::shared_ptr<VXBatchNamingOptions> VXBatchNamingOptions::copy() const
{
    auto c = std::make_shared<VXBatchNamingOptions>();
    c->m_stringValue = m_stringValue;
    c->m_counterStartValue = m_counterStartValue;
    c->m_hasCounter = m_hasCounter;
    return c;
}

bool VXBatchNamingOptions::isEqual(const VXBatchNamingOptions& other) const
{
    return m_stringValue == other.m_stringValue && m_hasCounter == other.m_hasCounter
        && (!m_hasCounter || m_counterStartValue == other.m_counterStartValue);
}

std::shared_ptr<VXBatchOptions> VXBatchOptions::create()
{
    return std::make_shared<VXBatchOptions>();
}

VXBatchOptions::VXBatchOptions()
    : m_prefix(std::make_shared<VXBatchNamingOptions>())
    , m_baseName(std::make_shared<VXBatchNamingOptions>())
    , m_suffix(std::make_shared<VXBatchNamingOptions>())
    , m_settings(base::Value::Dictionary {})
{
}

void VXBatchOptions::setImageProcessingSettings(base::Value settings)
{
    m_settings = settings.isDictionary() ? std::move(settings) : base::Value(base::Value::Dictionary {});
}

std::string VXBatchOptions::properFileNameFromName(const std::string& name, uint64_t index) const
{
    std::string base = m_baseName->stringValue().empty() ? name : m_baseName->stringValue();
    if (m_baseName->hasCounter())
        base += std::to_string(m_baseName->counterStartValue() + static_cast<int64_t>(index));
    return sanitizedFileName(m_prefix->partForIndex(index) + base + m_suffix->partForIndex(index));
}

std::shared_ptr<VXBatchOptions> VXBatchOptions::copy() const
{
    auto c = std::make_shared<VXBatchOptions>();
    c->m_saveType = m_saveType;
    c->m_depth = m_depth;
    c->m_colorSpaceType = m_colorSpaceType;
    c->m_compressionQuality = m_compressionQuality;
    c->m_tiffCompression = m_tiffCompression;
    c->m_sizeToFitType = m_sizeToFitType;
    c->m_longEdge = m_longEdge;
    c->m_shortEdge = m_shortEdge;
    c->m_dimensions = m_dimensions;
    c->m_doNotEnlarge = m_doNotEnlarge;
    c->m_askForPermission = m_askForPermission;
    c->m_chooseFolder = m_chooseFolder;
    c->m_outputFolderPath = m_outputFolderPath;
    c->m_saveOutputPath = m_saveOutputPath;
    c->m_name = m_name;
    c->m_prefix = m_prefix->copy();
    c->m_baseName = m_baseName->copy();
    c->m_suffix = m_suffix->copy();
    c->m_settings = m_settings; // values are copy-on-write
    return c;
}

bool VXBatchOptions::isEqual(const VXBatchOptions& o) const
{
    return m_saveType == o.m_saveType && m_depth == o.m_depth && m_colorSpaceType == o.m_colorSpaceType
        && m_compressionQuality == o.m_compressionQuality && m_tiffCompression == o.m_tiffCompression
        && m_sizeToFitType == o.m_sizeToFitType && m_longEdge == o.m_longEdge && m_shortEdge == o.m_shortEdge
        && m_dimensions == o.m_dimensions && m_doNotEnlarge == o.m_doNotEnlarge
        && m_askForPermission == o.m_askForPermission && m_chooseFolder == o.m_chooseFolder
        && m_outputFolderPath == o.m_outputFolderPath && m_prefix->isEqual(*o.m_prefix)
        && m_baseName->isEqual(*o.m_baseName) && m_suffix->isEqual(*o.m_suffix) && m_settings == o.m_settings;
}

std::optional<base::Value::Data> VXBatchOptions::archivedData(std::string* error) const
{
    base::Value::Dictionary top;
    top[kClassKey] = kOptionsClass;
    top["saveType"] = m_saveType;
    top["depth"] = m_depth;
    top["colorSpaceType"] = m_colorSpaceType;
    top["compressionQuality"] = m_compressionQuality;
    top["tiffCompression"] = m_tiffCompression;
    top["sizeToFitType"] = m_sizeToFitType;
    top["longEdge"] = m_longEdge;
    top["shortEdge"] = m_shortEdge;
    top["dimensions"] = base::Value::Array { m_dimensions.width, m_dimensions.height };
    top["doNotEnlarge"] = m_doNotEnlarge;
    top["askForPermission"] = m_askForPermission;
    if (m_saveOutputPath) {
        top["chooseFolder"] = m_chooseFolder;
        top["outputFolderPath"] = m_outputFolderPath;
    }
    top["saveOutputPath"] = m_saveOutputPath;
    top["name"] = m_name;
    top["prefixNamingOptions"] = archiveNaming(*m_prefix);
    top["baseNameNamingOptions"] = archiveNaming(*m_baseName);
    top["suffixNamingOptions"] = archiveNaming(*m_suffix);
    top["imageProcessingSettings"] = m_settings;

    base::Value::Dictionary root;
    root["$archiver"] = kArchiver;
    root["$version"] = kVersion;
    root["$top"] = std::move(top);
    return base::PropertyList::toData(base::Value(std::move(root)), base::PropertyList::Format::Binary, error);
}

std::shared_ptr<VXBatchOptions> VXBatchOptions::unarchive(const base::Value::Data& data, std::string* error)
{
    auto refuse = [&](const std::string& why) -> std::shared_ptr<VXBatchOptions> {
        if (error) *error = "batch options archive refused: " + why;
        return nullptr;
    };
    std::string plistError;
    auto root = base::PropertyList::fromData(data, &plistError);
    if (!root)
        return refuse(plistError);
    if (!root->isDictionary() || (*root)["$archiver"].asString() != kArchiver)
        return refuse("not a keyed archive");
    const base::Value& version = (*root)["$version"];
    if (!version.isInteger() || version.asInt() < 1 || version.asInt() > kVersion)
        return refuse("unsupported archive version");

    auto options = create();
    Reader r((*root)["$top"], "$top");
    if (!r.hasClass(kOptionsClass))
        return refuse(r.error());
    VXBatchOptions& o = *options;
    r.string("saveType", o.m_saveType);
    r.integer("depth", o.m_depth, 1, 128);
    r.unsignedInteger("colorSpaceType", o.m_colorSpaceType, 1000);
    r.real("compressionQuality", o.m_compressionQuality, 0, 1);
    r.integer("tiffCompression", o.m_tiffCompression, 0, 65535);
    r.unsignedInteger("sizeToFitType", o.m_sizeToFitType, 3);
    r.real("longEdge", o.m_longEdge, 0, 1e9);
    r.real("shortEdge", o.m_shortEdge, 0, 1e9);
    if (const base::Value& d = r.value("dimensions"); !d.isNull()) {
        if (!d.isArray() || d.count() != 2 || !d.at(0).isNumber() || !d.at(1).isNumber() || d.at(0).asDouble() < 0
            || d.at(1).asDouble() < 0 || !std::isfinite(d.at(0).asDouble()) || !std::isfinite(d.at(1).asDouble()))
            r.fail(".dimensions is not a width and height");
        else
            o.m_dimensions = { d.at(0).asDouble(), d.at(1).asDouble() };
    }
    r.boolean("doNotEnlarge", o.m_doNotEnlarge);
    r.boolean("askForPermission", o.m_askForPermission);
    r.boolean("chooseFolder", o.m_chooseFolder);
    r.string("outputFolderPath", o.m_outputFolderPath);
    r.boolean("saveOutputPath", o.m_saveOutputPath);
    r.string("name", o.m_name);
    if (const base::Value& s = r.value("imageProcessingSettings"); !s.isNull()) {
        if (!s.isDictionary())
            r.fail(".imageProcessingSettings is not a dictionary");
        else
            o.m_settings = s;
    }
    if (!r.error().empty())
        return refuse(r.error());

    std::string namingError;
    if (!unarchiveNaming(r.value("prefixNamingOptions"), "$top.prefixNamingOptions", *o.m_prefix, namingError)
        || !unarchiveNaming(r.value("baseNameNamingOptions"), "$top.baseNameNamingOptions", *o.m_baseName, namingError)
        || !unarchiveNaming(r.value("suffixNamingOptions"), "$top.suffixNamingOptions", *o.m_suffix, namingError))
        return refuse(namingError);
    return options;
}

std::string VXBatchOptions::presetsFolderPath()
{
    std::string container = VXSFileManager::containerDirectory();
    if (container.empty())
        return {};
    std::string folder = container + "/Batch Options Presets";
    std::string error;
    if (!base::FileManager::createDirectory(folder, true, &error)) {
        VXLogError("cannot make the batch presets folder: ", error);
        return {};
    }
    return folder;
}

std::string VXBatchOptions::saveBatchOptionsPreset(const VXBatchOptions& options, const std::string& folder,
                                                   std::string* error)
{
    const std::string fileName = options.name() + "." + kVXBatchOptionsPresetExtension;
    if (!base::FileManager::isSafeFileName(options.name()) || !base::FileManager::isSafeFileName(fileName)) {
        if (error) *error = "unusable preset name \"" + options.name() + "\"";
        return {};
    }
    auto data = options.archivedData(error);
    if (!data)
        return {};
    const std::string path = folder + "/" + fileName;
    if (!base::FileManager::writeAtomically(path, *data, error))
        return {};
    return path;
}

std::shared_ptr<VXBatchOptions> VXBatchOptions::presetFromFile(const std::string& path, std::string* error)
{
    auto data = base::FileManager::readFile(path, error);
    if (!data)
        return nullptr;
    auto options = unarchive(*data, error);
    if (options)
        options->setName(std::filesystem::path(path).stem().string());
    return options;
}
