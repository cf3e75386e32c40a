#pragma once

#include "Object.h"
#include "VXCoreInjectorService.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

class VXMainModelProtocol;

// The protocol-to-class factory: panels, the app state and the document are made by the
// interface a host asks for, never by class. Interfaces are C++ types, matched exactly (an
// interface that extends a listed one is not matched). Every other interface goes to the
// engine's factory. No state; every instance is new.
//
//     auto topbar = VXInjectorService::makeInstanceByProtocol<VXTopbarProtocol>(document);
class VXInjectorService : public VXCoreInjectorService {
public:
    // Makes an instance of one class, or null when it cannot be made.
    using Maker = std::function<base::ObjectPtr()>;
    struct Entry {
        std::type_index protocol;
        Maker make;
    };
    using Group = std::vector<Entry>;
    // Groups tried in order; the first instance made is the answer.
    using Table = std::vector<Group>;

    // The application's table: window-level panels, side-panel parts, services, the model,
    // tool panels.
    static const Table& table();

    // A new instance for the interface: the first group of the table that makes one, else
    // what the engine's factory makes for it, else null.
    static base::ObjectPtr makeInstanceByProtocol(std::type_index protocol, const Table& table = VXInjectorService::table());
    // makeInstanceByProtocol:forMainModel: — the same, and an instance that holds a document
    // (VXContentProtocol) is given mainModel before it is returned.
    static base::ObjectPtr makeInstanceByProtocol(std::type_index protocol,
                                                  const std::shared_ptr<VXMainModelProtocol>& mainModel,
                                                  const Table& table = VXInjectorService::table());

    // Typed forms: null also when the instance does not adopt Protocol.
    template <class Protocol>
    static std::shared_ptr<Protocol> makeInstanceByProtocol()
    {
        return std::dynamic_pointer_cast<Protocol>(makeInstanceByProtocol(std::type_index(typeid(Protocol))));
    }
    template <class Protocol>
    static std::shared_ptr<Protocol> makeInstanceByProtocol(const std::shared_ptr<VXMainModelProtocol>& mainModel)
    {
        return std::dynamic_pointer_cast<Protocol>(makeInstanceByProtocol(std::type_index(typeid(Protocol)), mainModel));
    }

    // The engine's own by-name lookup stays available.
    using VXCoreInjectorService::makeInstanceByProtocol;

    // Table entries: a class made by plain construction for an interface.
    template <class Protocol, class Class>
    static Entry entry()
    {
        static_assert(std::is_base_of_v<Protocol, Class>, "the class must adopt the interface it is listed for");
        static_assert(std::is_base_of_v<base::Object, Class>, "factory-made objects are base::Objects");
        return { std::type_index(typeid(Protocol)), [] { return base::ObjectPtr(std::make_shared<Class>()); } };
    }
};
