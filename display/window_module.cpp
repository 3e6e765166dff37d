#include "window_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace display {

namespace {

// The module's folder as seen from the running executable's folder: the
// installed bin/ and lib/lyran/modules/, and the build tree's program folders
// and its lib/lyran/modules/, stand alike.
std::filesystem::path moduleFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(LYRAN_MODULE_FROM_BIN)
              : exe.parent_path() / LYRAN_MODULE_FROM_BIN;
}

}  // namespace

void* openProgramModule(const std::string& fileName, std::string& error) {
    const std::filesystem::path file = moduleFolder() / fileName;
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        error = why != nullptr ? why : file.string();
    }
    return module;
}

std::unique_ptr<Backend> openWindowBackend(const std::string& title) {
    std::string error;
    void* module = openProgramModule(kWindowModuleName, error);
    if (module == nullptr) {
        throw std::runtime_error("cannot open the window: " + error);
    }
    const auto entry = reinterpret_cast<OpenWindowEntry>(::dlsym(module, kWindowModuleEntry));
    if (entry == nullptr) {
        throw std::runtime_error(std::string("cannot open the window: ") + kWindowModuleName +
                                 " has no " + kWindowModuleEntry);
    }
    return std::unique_ptr<Backend>(entry(title.c_str()));
}

}  // namespace display
