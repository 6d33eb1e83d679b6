#pragma once

namespace quorin {

// The sample accounts of the signed-out workspace, as the placeholder user names them:
// the demo calendars are filed under these addresses.
inline constexpr const char *kDemoGoogleCalendarAccount = "alex.morgan@example.com";
inline constexpr const char *kDemoMicrosoftCalendarAccount = "alex.morgan@example.org";

} // namespace quorin
