#include "Service/Services/VXInjectorService.h"

#include "AppStateTestSandbox.h"
#include "Common/VXViewController.h"
#include "Service/Services/VXAppStateService.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXKavoProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>

namespace {

// The factory only hands the document over, so a plain object stands in for one: the
// reference shares the object's lifetime.
std::shared_ptr<VXMainModelProtocol> documentStandIn(const base::ObjectPtr& owner)
{
    return { owner, reinterpret_cast<VXMainModelProtocol*>(owner.get()) };
}

// Panels shaped like the application's: an interface extending VXContainerProtocol, a
// class adopting it on top of VXViewController.
class TestPanelProtocol : public virtual VXContainerProtocol {
public:
    virtual std::string kind() const = 0;
};
class ExtendedPanelProtocol : public TestPanelProtocol { };

class FirstPanel : public VXViewController, public TestPanelProtocol {
public:
    void loadView() override { setView(std::make_shared<ui::View>()); }
    std::string kind() const override { return "first"; }
};
class LastPanel : public VXViewController, public TestPanelProtocol {
public:
    std::string kind() const override { return "last"; }
};

// A plain object of no panel interface.
class Plain : public base::Object { };

VXInjectorService::Entry failing(std::type_index protocol)
{
    return { protocol, [] { return base::ObjectPtr(); } };
}

class InjectorTest : public ::testing::Test {
protected:
    AppStateTestSandbox sandbox;
    std::shared_ptr<base::Object> owner = std::make_shared<base::Object>();
    std::shared_ptr<VXMainModelProtocol> document = documentStandIn(owner);
};

} // namespace

TEST_F(InjectorTest, AppStateIsMadeNewEachTimeAndGetsNoDocument)
{
    auto first = VXInjectorService::makeInstanceByProtocol<VXAppStateProtocol>(document);
    auto second = VXInjectorService::makeInstanceByProtocol<VXAppStateProtocol>();
    ASSERT_NE(std::dynamic_pointer_cast<VXAppStateService>(first), nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<VXAppStateService>(second), nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::dynamic_pointer_cast<VXContentProtocol>(base::ObjectPtr(first)), nullptr);
    EXPECT_EQ(owner.use_count(), 2); // the app state does not hold the document
}

TEST_F(InjectorTest, EngineInterfacesComeFromTheEnginesFactory)
{
    auto first = VXInjectorService::makeInstanceByProtocol<VXImageProcessorProtocol>(document);
    auto second = VXInjectorService::makeInstanceByProtocol(typeid(VXImageProcessorProtocol));
    EXPECT_NE(std::dynamic_pointer_cast<VXKavoProcessor>(first), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<VXKavoProcessor>(second), nullptr);
    EXPECT_NE(base::ObjectPtr(first), second);
    EXPECT_NE(VXInjectorService::makeInstanceByProtocol<VXHistoryManager>(), nullptr);
    // The engine's by-name lookup is still there.
    EXPECT_NE(VXInjectorService::makeInstanceByProtocol(std::string("VXImageProcessorProtocol")), nullptr);
}

TEST_F(InjectorTest, AnInterfaceNoOneKnowsGivesNothing)
{
    EXPECT_EQ(VXInjectorService::makeInstanceByProtocol(typeid(Plain)), nullptr);
    EXPECT_EQ(VXInjectorService::makeInstanceByProtocol(typeid(Plain), document), nullptr);
    EXPECT_EQ(VXInjectorService::makeInstanceByProtocol<TestPanelProtocol>(document), nullptr);
}

TEST_F(InjectorTest, GroupsAreTriedInOrderAndTheEngineLast)
{
    const std::type_index panel = typeid(TestPanelProtocol);
    const std::type_index processor = typeid(VXImageProcessorProtocol);
    const VXInjectorService::Table table {
        { failing(processor) },
        { VXInjectorService::entry<TestPanelProtocol, FirstPanel>() },
        { failing(processor) },
        {},
        { VXInjectorService::entry<TestPanelProtocol, LastPanel>(), failing(processor) },
    };
    auto made = std::dynamic_pointer_cast<TestPanelProtocol>(VXInjectorService::makeInstanceByProtocol(panel, table));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind(), "first");

    // A group that lists the interface but cannot make it passes on to the next group.
    const VXInjectorService::Table fallThrough { { failing(panel) },
                                                 { VXInjectorService::entry<TestPanelProtocol, LastPanel>() } };
    made = std::dynamic_pointer_cast<TestPanelProtocol>(VXInjectorService::makeInstanceByProtocol(panel, fallThrough));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind(), "last");

    // Every group failing leaves the engine's factory to answer.
    EXPECT_NE(std::dynamic_pointer_cast<VXKavoProcessor>(VXInjectorService::makeInstanceByProtocol(processor, table)),
              nullptr);
    // Exact interfaces only: one that extends a listed interface is not matched.
    EXPECT_EQ(VXInjectorService::makeInstanceByProtocol(typeid(ExtendedPanelProtocol), table), nullptr);
}

TEST_F(InjectorTest, PanelsReceiveTheDocumentOnlyWhenGivenOne)
{
    const VXInjectorService::Table table { { VXInjectorService::entry<TestPanelProtocol, FirstPanel>() } };
    const std::type_index panel = typeid(TestPanelProtocol);

    auto withDocument = std::dynamic_pointer_cast<VXViewController>(
        VXInjectorService::makeInstanceByProtocol(panel, document, table));
    auto without = std::dynamic_pointer_cast<VXViewController>(VXInjectorService::makeInstanceByProtocol(panel, table));
    ASSERT_NE(withDocument, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_NE(withDocument, without);
    EXPECT_EQ(withDocument->mainModel(), document);
    EXPECT_EQ(without->mainModel(), nullptr);

    // The panel's interface reaches the one contentView of VXViewController.
    auto asPanel = std::dynamic_pointer_cast<TestPanelProtocol>(base::ObjectPtr(withDocument));
    ASSERT_NE(asPanel, nullptr);
    EXPECT_EQ(asPanel->contentView(), withDocument->view());
}
