#pragma once

#include "engine/plugin_registrar.h"
#include <QString>
#include <QVariantMap>

namespace quorin::engine {

inline constexpr char kFirebaseCorePluginName[] = "firebase_core";

// Firebase app initialisation.
class FirebaseCore : public Plugin {
public:
    // False when no Firebase app could be made.
    virtual bool initializeApp(const QString &name, const QVariantMap &options) = 0;
};

} // namespace quorin::engine
