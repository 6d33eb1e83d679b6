#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

// Per-platform download links and minimum builds, from the backend's global configuration.
struct UpdateEntity {
    std::optional<QString> iosLink;
    std::optional<QString> macosLink;
    std::optional<QString> androidLink;
    std::optional<QString> windowsLink;
    std::optional<qint64> iosMinimumBuild;
    std::optional<qint64> macosMinimumBuild;
    std::optional<qint64> androidMinimumBuild;
    std::optional<qint64> windowsMinimumBuild;

    bool operator==(const UpdateEntity &) const = default;
    QString toString() const;
};

size_t qHash(const UpdateEntity &entity, size_t seed = 0) noexcept;

UpdateEntity updateEntityFromJson(const QJsonObject &json);
// Only the fields that are set.
QJsonObject updateEntityToJson(const UpdateEntity &entity);

} // namespace quorin
