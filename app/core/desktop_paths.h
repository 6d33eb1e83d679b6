#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

inline constexpr char kNotificationIconAsset[] = "assets/app_icon/ic_logo_radius_windows.png";

// Asked once per process: the package root when the program runs with a package
// identity, else unset. Without a query the program has none.
using PackageIdentityQuery = std::function<std::optional<QString>()>;
void setPackageIdentityQuery(PackageIdentityQuery query);

// The address of the icon that desktop notifications show: an "ms-appx:///" address
// relative to the package root when there is a package identity, else the file URI of
// the asset's absolute path.
QString notificationIconUri();

// The version and build number of the program, from "1.0.38+926".
struct PackageInfo {
    QString version;
    QString buildNumber;
};
PackageInfo packageInfo();

// Creates `path` and any missing parent with mode 0700, and takes the group and other
// bits off `path` itself when it already exists (an older build made it 0755). Parents
// that exist are left as they are. False when a folder cannot be made or made private.
bool makePrivateFolder(const QString &path);

// Creates the file at `path` with mode 0600 when it is missing, and takes the group and
// other bits off it when it exists. False when neither works.
bool makePrivateFile(const QString &path);

} // namespace quorin
