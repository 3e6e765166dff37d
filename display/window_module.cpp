#include "window_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/shared_object.h"

namespace display {

namespace {

// The modules' folder, from the running executable's real location: the
// installed bin/ and lib/lyran/modules/, and the build tree's program folders
// and its lib/lyran/modules/, stand alike. When that location cannot be known
// (no /proc), the installed folder; never a folder taken from the current
// one, which a chart folder's parent could fill with code of its own.
std::filesystem::path moduleFolder(bool& fromExecutable) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    fromExecutable = !ec && exe.is_absolute();
    if (fromExecutable) {
        return (exe.parent_path() / LYRAN_MODULE_FROM_BIN).lexically_normal();
    }
    const std::filesystem::path installed(LYRAN_MODULE_INSTALLED);
    return installed.is_absolute() ? installed : std::filesystem::path();
}

}  // namespace

void* openProgramModule(const std::string& fileName, std::string& error) {
    bool fromExecutable = false;
    const std::filesystem::path folder = moduleFolder(fromExecutable);
    if (folder.empty()) {
        error = "the program's own folder is unknown (/proc/self/exe cannot be read)";
        return nullptr;
    }
    const std::filesystem::path file = folder / fileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        error = file.string() + " is missing" +
                (fromExecutable ? std::string()
                                : " (the program's own folder is unknown: /proc/self/exe cannot "
                                  "be read)");
        return nullptr;
    }
    // A module cut short would be mapped past its end: a bus error, no word.
    const std::string problem = lyran::sharedObjectProblem(file);
    if (!problem.empty()) {
        error = file.string() + " is damaged (" + problem + "); reinstall the program";
        return nullptr;
    }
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
