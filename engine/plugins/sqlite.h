#pragma once

#include "engine/plugin_registrar.h"
#include <QString>

namespace quorin::engine {

inline constexpr char kSqlitePluginName[] = "sqlite";

// The SQLite library the program carries.
class Sqlite : public Plugin {
public:
    // Its version, as "3.40.1".
    virtual QString libraryVersion() const = 0;
};

} // namespace quorin::engine
