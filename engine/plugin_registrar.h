#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QEvent;

namespace quorin::engine {

// Base of every native plug-in interface. The host registers one implementation per
// registration name; the app looks them up by name and interface type.
class Plugin {
public:
    virtual ~Plugin() = default;
    // Why this platform cannot do what the plug-in offers; empty when it can. An
    // unavailable plug-in is still registered and answers every call with its failure.
    virtual QString unavailableReason() const { return QString(); }
};

// Header-only on purpose: the host owns the registrar and the app library calls it
// through inline code, so no symbol has to cross the library boundary.
class PluginRegistrar {
public:
    PluginRegistrar() = default;
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    // Registers `plugin` under `name`; a later registration of the same name replaces it.
    void registerPlugin(const QString &name, std::unique_ptr<Plugin> plugin)
    {
        for (auto &entry : m_plugins) {
            if (entry.first == name) {
                entry.second = std::move(plugin);
                return;
            }
        }
        m_plugins.emplace_back(name, std::move(plugin));
    }

    template<typename Interface>
    Interface *plugin(const QString &name) const
    {
        for (const auto &entry : m_plugins) {
            if (entry.first == name)
                return dynamic_cast<Interface *>(entry.second.get());
        }
        return nullptr;
    }

    // Plug-ins see every event of the top-level window before the window does; a
    // handler that returns true consumes the event.
    using TopLevelEventHandler = std::function<bool(QEvent *event)>;
    void addTopLevelEventHandler(TopLevelEventHandler handler) { m_eventHandlers.push_back(std::move(handler)); }

    bool offerTopLevelEvent(QEvent *event) const
    {
        if (m_eventHandlers.empty())
            return false;
        const auto handlers = m_eventHandlers; // a handler may add handlers
        for (const auto &handler : handlers) {
            if (handler(event))
                return true;
        }
        return false;
    }

    QStringList registrationOrder() const
    {
        QStringList names;
        for (const auto &entry : m_plugins)
            names << entry.first;
        return names;
    }

    // Plug-ins go in reverse order of registration, so later ones may use earlier ones.
    void clear()
    {
        m_eventHandlers.clear();
        while (!m_plugins.empty())
            m_plugins.pop_back();
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<Plugin>>> m_plugins;
    std::vector<TopLevelEventHandler> m_eventHandlers;
};

} // namespace quorin::engine
