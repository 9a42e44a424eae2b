// Loading the PostgreSQL plug-in: see postgres_loader.h.
#include "db/postgres_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor::db {

namespace {

std::string lastLoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown reason";
}

Error loadError(const std::string& alias, std::string what) {
    // The URI is not repeated: it may hold a password.
    return Error{ErrorKind::Other, "08001", "database " + alias + " is a PostgreSQL database: " + std::move(what)};
}

// The folders the dynamic loader searches for the libraries of `handle`
// (its RPATH or RUNPATH with $ORIGIN expanded, LD_LIBRARY_PATH, the
// system's folders).
void addSearchFolders(void* handle, std::vector<std::string>& folders) {
    if (handle == nullptr) return;
    Dl_serinfo size{};
    if (dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return;
    std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(static_cast<Dl_serinfo*>(std::malloc(size.dls_size)),
                                                            &std::free);
    if (!info) return;
    if (dlinfo(handle, RTLD_DI_SERINFOSIZE, info.get()) != 0 || dlinfo(handle, RTLD_DI_SERINFO, info.get()) != 0)
        return;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        if (info->dls_serpath[i].dls_name != nullptr) folders.emplace_back(info->dls_serpath[i].dls_name);
}

// The plug-in by its bare name, as the loader finds it for this code.  A
// dlopen by bare name searches the folders of the object that calls it; a
// sanitizer that intercepts dlopen becomes that caller, and its folders do
// not hold the plug-in.  So when the plain search fails, the folders of the
// object holding this code and of the main program are searched here.
// On failure `error` says what the plain search met: it names the library.
void* openPlugin(const char* plugin, std::string& error) {
    void* library = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) return library;
    error = lastLoaderError();
    if (std::string(plugin).find('/') != std::string::npos) return nullptr;

    std::vector<std::string> folders;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&addSearchFolders), &self) != 0 && self.dli_fname != nullptr &&
        self.dli_fname[0] != '\0') {
        void* own = dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        addSearchFolders(own, folders);
        if (own != nullptr) dlclose(own);
    }
    void* program = dlopen(nullptr, RTLD_LAZY);
    addSearchFolders(program, folders);
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + plugin;
        if (access(path.c_str(), R_OK) != 0) continue;
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) return library;
    }
    return nullptr;
}

}  // namespace

Result<const PostgresBackend*> loadPostgresBackendFrom(const std::string& alias, const char* client,
                                                       const char* plugin) {
    // RTLD_GLOBAL is not needed: the plug-in names libpq itself and finds
    // the copy loaded here.
    if (dlopen(client, RTLD_NOW | RTLD_LOCAL) == nullptr) {
        return loadError(alias, std::string("the PostgreSQL client library ") + client +
                                    " cannot be loaded; install it (Debian package libpq5): " + lastLoaderError());
    }
    std::string error;
    void* library = openPlugin(plugin, error);
    if (library == nullptr) {
        return loadError(alias, std::string("Vantor's PostgreSQL backend ") + plugin + " cannot be loaded: " + error);
    }
    auto* backend = static_cast<const PostgresBackend*>(dlsym(library, "vantor_postgres_backend"));
    if (backend == nullptr || backend->version != postgresBackendVersion || backend->targetSize != sizeof(Target) ||
        backend->errorSize != sizeof(Error) || backend->open == nullptr ||
        backend->dropDatabase == nullptr) {
        return loadError(alias, std::string("Vantor's PostgreSQL backend ") + plugin +
                                    " is of another build than this program");
    }
    return backend;
}

Result<const PostgresBackend*> loadPostgresBackend(const std::string& alias) {
    if (&loadBuiltinPostgresBackend != nullptr) return loadBuiltinPostgresBackend(alias);
    // Only a success is kept: a later attempt may find what was missing.
    static std::mutex lock;
    static const PostgresBackend* loaded = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (loaded != nullptr) return loaded;
    auto backend = loadPostgresBackendFrom(alias, postgresClientLibrary, postgresPluginLibrary);
    if (backend) loaded = *backend;
    return backend;
}

}  // namespace vantor::db
