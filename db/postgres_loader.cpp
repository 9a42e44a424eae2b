// Loading the PostgreSQL plug-in: see postgres_loader.h.
#include "db/postgres_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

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

}  // namespace

Result<const PostgresBackend*> loadPostgresBackendFrom(const std::string& alias, const char* client,
                                                       const char* plugin) {
    // RTLD_GLOBAL is not needed: the plug-in names libpq itself and finds
    // the copy loaded here.
    if (dlopen(client, RTLD_NOW | RTLD_LOCAL) == nullptr) {
        return loadError(alias, std::string("the PostgreSQL client library ") + client +
                                    " cannot be loaded; install it (Debian package libpq5): " + lastLoaderError());
    }
    void* library = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return loadError(alias, std::string("Vantor's PostgreSQL backend ") + plugin +
                                    " cannot be loaded: " + lastLoaderError());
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
