#pragma once

// The square savings picture of the share card, painted once in design space (536 units)
// for the widget on screen and for the image that is shared.

#include <QImage>
#include <QString>

#include <optional>

class QPainter;

namespace quorin {

struct SavingsPicture {
    QString periodCaption;   // "Last 7 days", "Total (123 days)"
    bool showStatistics = false;
    bool showEmptyText = false;
    double hours = 0;
    double money = 0;
    double episodes = 0;
    double burgers = 0;
    qint64 switches = 0;
    double lowFocusHours = 0;
    double reclaimedPercent = 0;
    std::optional<QString> topFromIcon;
    std::optional<QString> topToIcon;
};

inline constexpr double kSavingsPictureSize = 536;

// Paints the picture into the square (0, 0, 536, 536) of the painter's coordinates.
void paintSavingsPicture(QPainter &painter, const SavingsPicture &picture);
// The picture as an image `pixels` wide and high.
QImage renderSavingsPicture(const SavingsPicture &picture, int pixels);

} // namespace quorin

#include <QWidget>

namespace quorin {

// A picture of the assets at a fixed logical size.
class AssetPicture : public QWidget {
    Q_OBJECT
public:
    AssetPicture(QString key, QSizeF size, QWidget *parent = nullptr);
    const QString &key() const { return m_key; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QSizeF m_size;
};

// The asset `key` as an image, read once per process (a null image when it is missing).
const QImage &timeSavedAsset(const QString &key);

} // namespace quorin
