#include "SharedLibrary.h"

#include "Log.h"

#include <dlfcn.h>

namespace base {

SharedLibrary::SharedLibrary(const char* file, const char* what)
    : m_handle(dlopen(file, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle)
        VXLogError(what, " cannot be loaded: ", dlerror());
}

void* SharedLibrary::lookUp(const char* name)
{
    void* symbol = m_handle ? dlsym(m_handle, name) : nullptr;
    m_complete = m_complete && symbol != nullptr;
    return symbol;
}

} // namespace base
