#include "Common/VXContainer.h"
#include "Common/VXViewController.h"

#include "InterfaceBuilder.h"
#include "Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The controllers only hold the document and never call it, so a plain object stands in
// for one: the reference shares the object's lifetime.
std::shared_ptr<VXMainModelProtocol> documentStandIn(const base::ObjectPtr& owner)
{
    return { owner, reinterpret_cast<VXMainModelProtocol*>(owner.get()) };
}

} // namespace

TEST(ViewController, MainModelReadsEmptyOnceTheDocumentIsGone)
{
    auto owner = std::make_shared<base::Object>();
    auto document = documentStandIn(owner);
    auto byConstructor = std::make_shared<VXViewController>(document);
    auto bySetter = std::make_shared<VXViewController>();
    EXPECT_EQ(bySetter->mainModel(), nullptr);
    bySetter->setMainModel(document);
    EXPECT_EQ(byConstructor->mainModel(), document);
    EXPECT_EQ(bySetter->mainModel(), document);
    EXPECT_EQ(owner.use_count(), 2); // the controllers do not keep it alive

    document.reset();
    owner.reset();
    EXPECT_EQ(byConstructor->mainModel(), nullptr);
    EXPECT_EQ(bySetter->mainModel(), nullptr);
}

TEST(ViewController, ContentViewIsTheRootViewBuiltOnFirstUse)
{
    const std::string name = "VXViewControllerTestsPanel";
    int builds = 0;
    auto built = std::make_shared<ui::View>();
    ui::InterfaceBuilder::registerBuilder(name, [&](base::Object&) {
        ++builds;
        return built;
    });
    auto panel = std::make_shared<VXViewController>(name);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(panel->contentView(), built);
    EXPECT_EQ(panel->contentView(), built);
    EXPECT_EQ(builds, 1);
    ui::InterfaceBuilder::unregisterBuilder(name);

    // A container holds only the view: the panel is still the host's to keep.
    auto container = std::make_shared<VXContainer>(ui::Rect(0, 0, 50, 50));
    std::weak_ptr<VXViewController> weakPanel = panel;
    container->addContentWithFitToSize(panel->contentView());
    panel.reset();
    EXPECT_TRUE(weakPanel.expired());
    EXPECT_EQ(container->subviews().front(), built);
}
