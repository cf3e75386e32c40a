#pragma once

#include "Value.h"

#include <string>

namespace base {

// A folder laid out as a bundle: <name>.app (or a plug-in bundle) holding
// Contents/Info.plist, Contents/MacOS/<executable> and Contents/Resources/.
class Bundle {
public:
    // Reads Contents/Info.plist now; a missing or malformed one leaves the info dictionary empty.
    explicit Bundle(std::string path);

    // The application bundle: the X.app whose Contents/MacOS/ holds the running executable;
    // otherwise the bundle named by the environment variable SOLVANE_APP_BUNDLE; otherwise the
    // build tree's application bundle.
    static const Bundle& main();
    // X.app when the executable lies in X.app/Contents/MacOS/; empty otherwise.
    static std::string bundlePathForExecutable(const std::string& executablePath);

    const std::string& bundlePath() const { return m_path; }
    std::string resourcePath() const;
    // Contents/MacOS/<CFBundleExecutable>; for the main bundle, the running executable
    // when the info dictionary names none. Empty when unknown.
    std::string executablePath() const;

    const Value& infoDictionary() const { return m_info; }
    std::string bundleIdentifier() const;
    Value objectForInfoDictionaryKey(const std::string& key) const;

    // The path of "<name>.<extension>" (or just name when the extension is empty) in
    // Resources/ or, failing that, in one of its subfolders (the shallowest match, then the first by name).
    // Empty when missing or when name or extension is not a plain file name.
    std::string pathForResource(const std::string& name, const std::string& extension) const;

private:
    std::string m_path;
    Value m_info;
    bool m_isMain = false;
};

} // namespace base
