#pragma once

class QString;
class QWidget;

namespace quorin::ui {

// A plain page that names its route ("Route \"/auth\" (auth)"), shown where no screen
// has been built for the route yet.
QWidget *makeRoutePlaceholder(const QString &path, const QString &name, QWidget *parent);

} // namespace quorin::ui
