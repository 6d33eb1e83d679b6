#include "deep_links.h"

#include "host/common/hand_over.h"
#include "host_utils.h"


namespace quorin::host::win32 {

namespace {

// A running instance that does not answer within this time is left alone.
constexpr UINT kHandOverTimeoutMs = 5000;

} // namespace

bool handOverToRunningInstance(HWND running)
{
    const std::string bytes = handover::encode({handover::Request::HandOver, getCommandLineArguments()});
    if (bytes.size() > handover::kMaxMessageBytes)
        return false;
    COPYDATASTRUCT data{};
    data.dwData = kHandOverTag;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = const_cast<char *>(bytes.data());
    DWORD_PTR accepted = FALSE;
    const LRESULT sent = SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kHandOverTimeoutMs, &accepted);
    return sent != 0 && accepted == TRUE;
}

std::optional<LRESULT> DeepLinkPlugin::HandleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM lparam)
{
    if (message != WM_COPYDATA)
        return std::nullopt;
    const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
    if (!data || data->dwData != kHandOverTag)
        return std::nullopt;
    // Any program of this desktop can send this message: only a well-formed hand-over
    // within the size bound is taken, and only its link goes further.
    if (data->cbData > handover::kMaxMessageBytes || (data->cbData > 0 && !data->lpData))
        return FALSE;
    handover::Message handOver;
    const std::string_view bytes(static_cast<const char *>(data->lpData), data->cbData);
    if (handover::decode(bytes, &handOver) != handover::Decoded::Complete || handOver.request != handover::Request::HandOver)
        return FALSE;
    if (const std::optional<std::string> link = handover::linkFromArguments(handOver.arguments))
        Deliver(*link);
    return TRUE;
}

} // namespace quorin::host::win32
