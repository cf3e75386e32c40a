#pragma once

#include "SavePanel.h"

namespace ui {

// Chooses existing files or folders. The chosen paths are kept only when they exist, are
// of a kind the panel may choose (files, folders) and, for files, of an allowed type;
// without multiple selection only the first stays. When nothing stays the answer is
// Cancel.
class OpenPanel : public SavePanel {
public:
    OpenPanel();
    static std::shared_ptr<OpenPanel> openPanel();

    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseFiles(bool can) { m_canChooseFiles = can; }
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setCanChooseDirectories(bool can) { m_canChooseDirectories = can; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultiple = allows; }
    bool resolvesAliases() const { return m_resolvesAliases; }
    void setResolvesAliases(bool resolves) { m_resolvesAliases = resolves; }

    // The chosen paths after an OK answer.
    const std::vector<std::string>& urls() const { return m_urls; }

    // Answers open panels while set, before SavePanel's responder (which answers both).
    static void setTestResponder(std::function<std::vector<std::string>(const OpenPanel&)> responder);

protected:
    bool acceptPaths(const std::vector<std::string>& paths) override;
    std::vector<std::string> pathsFromControls() const override;
    bool isOpenPanel() const override { return true; }
    bool hasOwnTestResponder() const override;
    std::vector<std::string> askOwnTestResponder() const override;

private:
    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_allowsMultiple = false;
    bool m_resolvesAliases = true;
    std::vector<std::string> m_urls;
};

} // namespace ui
