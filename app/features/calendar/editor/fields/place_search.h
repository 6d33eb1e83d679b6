#pragma once

// The place search of the location fields: the names of the places a text search finds.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::calendar_editor {

// The root the text search is sent to ("<root>/v1/places:searchText"). Tests point it
// at a local peer.
QUrl placesRoot();
void setPlacesRoot(const QUrl &root);

// Up to three place names for `text` in `languageCode`, asked of the text search with the
// key of the configuration value "googleAPiWeb". None when anything fails: no key, no
// answer, an answer without a "places" list (also how the service says "nothing found"),
// or a place without a display name.
QCoro::Task<std::optional<QStringList>> searchPlaceNames(QString text, QString languageCode);

// The language of the current locale ("en").
QString currentLanguageCode();

} // namespace quorin::calendar_editor
