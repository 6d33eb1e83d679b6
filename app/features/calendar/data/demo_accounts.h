#pragma once

namespace quorin {

// The sample accounts of the signed-out workspace, as the placeholder user names them:
// the demo calendars are filed under these addresses.
inline constexpr const char *kDemoGoogleCalendarAccount = "maya.lindqvist@gmail.com";
inline constexpr const char *kDemoMicrosoftCalendarAccount = "maya@northwindstudio.com";

} // namespace quorin
