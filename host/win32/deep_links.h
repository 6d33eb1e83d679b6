#pragma once

#include "engine_stub.h"
#include "host/plugin_listeners.h"

#include <string>

namespace quorin::host::win32 {

inline constexpr char kDeepLinksPluginName[] = "deep_links";
// The WM_COPYDATA tag of a hand-over ("QRNH").
inline constexpr ULONG_PTR kHandOverTag = 0x51524e48;

// Sends this process's command line (its arguments after the program path) to the
// running instance whose main window is `running`. The running instance's deep-link
// plug-in takes it as WM_COPYDATA and delivers the link in it. False when the message
// could not be sent or was refused.
bool handOverToRunningInstance(HWND running);

// The running instance's end: the link of each hand-over, to every listener, once.
class DeepLinkPlugin final : public engine::Plugin {
public:
    using Handler = Listeners<std::string>::Handler;
    using Subscription = Listeners<std::string>::Subscription;

    [[nodiscard]] Subscription Listen(Handler handler) { return m_listeners.add(std::move(handler)); }
    void Deliver(const std::string &link) { m_listeners.deliver(link); }

    std::optional<LRESULT> HandleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    Listeners<std::string> m_listeners;
};

} // namespace quorin::host::win32
