#pragma once

namespace base {

// A shared library loaded when first needed rather than with the program, and the
// functions looked up in it. The library stays loaded for the life of the process. what
// names it in the log ("the printing library") when it cannot be loaded.
class SharedLibrary {
public:
    SharedLibrary(const char* file, const char* what);

    bool loaded() const { return m_handle != nullptr; }
    // Sets function to the library's function of that name (null when it has none).
    template <typename Function>
    void bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(lookUp(name));
    }
    // Whether the library loaded and every function asked for was found.
    bool complete() const { return loaded() && m_complete; }

private:
    void* lookUp(const char* name);

    void* m_handle = nullptr;
    bool m_complete = true;
};

} // namespace base
