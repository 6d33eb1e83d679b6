#pragma once

// The engine's embedding interface as the host sees it on Windows. The application
// library needs Qt, which this build has no Windows form of: the view is a plain child
// window, and a small stand-in takes the application's place (it shows the window once
// the message loop runs and writes each incoming link to standard output).

#include "engine_project.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorin::host::win32::engine {

// The DPI of a monitor (96 when the system cannot say).
UINT dpiForMonitor(HMONITOR monitor);

// Takes up the process's standard handles again after they were reopened.
void resyncOutputStreams();

// A native plug-in: it sees every message of the top-level window before the window does.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::optional<LRESULT> HandleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
};

class PluginRegistrar {
public:
    void RegisterPlugin(std::string name, std::unique_ptr<Plugin> plugin);
    Plugin *Find(const std::string &name) const;
    template<typename T>
    T *Get(const std::string &name) const { return dynamic_cast<T *>(Find(name)); }
    std::vector<std::string> Names() const;
    const std::vector<std::pair<std::string, std::unique_ptr<Plugin>>> &Plugins() const { return m_plugins; }

private:
    std::vector<std::pair<std::string, std::unique_ptr<Plugin>>> m_plugins;
};

class Engine {
public:
    PluginRegistrar &Registrar() { return m_registrar; }
    void ReloadSystemFonts() { ++m_fontReloads; }
    int FontReloads() const { return m_fontReloads; }
    // What the application keeps for as long as the engine runs (its subscriptions).
    void Keep(std::shared_ptr<void> hold) { m_applicationHolds.push_back(std::move(hold)); }
    bool ApplicationStarted() const { return m_applicationStarted; }
    // Runs the application's entry point once, after the plug-ins are registered.
    void StartApplication();

private:
    PluginRegistrar m_registrar;
    std::vector<std::shared_ptr<void>> m_applicationHolds;
    int m_fontReloads = 0;
    bool m_applicationStarted = false;
};

// The application's entry point (the stand-in of this build).
void runApplication(Engine &engine);

class View {
public:
    explicit View(HWND window) : m_window(window) {}
    ~View();
    View(const View &) = delete;
    View &operator=(const View &) = delete;
    HWND GetNativeWindow() const { return m_window; }

private:
    HWND m_window;
};

class ViewController {
public:
    ViewController(int width, int height, const EngineProject &project);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    Engine *engine() const { return m_engine.get(); }
    View *view() const { return m_view.get(); }
    // Offers a message of the top-level window to the plug-ins, in their order; the first
    // result wins.
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<View> m_view;
};

} // namespace quorin::host::win32::engine
