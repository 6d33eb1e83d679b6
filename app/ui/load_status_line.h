#pragma once

#include "app/ui/app_theme.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace quorin::ui {

// What a status line shows and in which colours.
struct LoadStatusLineOptions {
    std::optional<bool> isLoading;
    std::optional<bool> isSuccess;
    // The height of the box the line sits in; the line is its top `thickness` rows.
    double height = 1;
    double thickness = 1;
    // The resting line; the scheme's background colour when unset.
    std::optional<ThemeColor> colour;
    // The flash after a load; green or red by the result when unset.
    std::optional<ThemeColor> statusColour;
    bool showStatus = false;
};

// The thin line under list headers (one pixel unless told otherwise). At rest it is a
// plain line; with showStatus it shimmers while a load runs and flashes green or red when
// the load has ended.
class LoadStatusLine : public QWidget {
    Q_OBJECT
public:
    using Options = LoadStatusLineOptions;

    // What the line shows, derived from the options.
    enum class Content { plain, shimmer, result };

    explicit LoadStatusLine(Options options = {}, QWidget *parent = nullptr);

    // Takes new options; the flash plays again when the line turns to the result.
    void setOptions(const Options &options);
    const Options &options() const { return m_options; }

    Content content() const;
    QColor baseColour() const;
    // The flash colour at full strength; transparent when there is no result.
    QColor resultColour() const;
    // 0 (not shown) to 1 (full) for the flash, and the sweep position 0 to 1 of the shimmer.
    double flashOpacity() const { return m_flash; }
    double shimmerPhase() const { return m_phase; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(Content previous);

    Options m_options;
    QVariantAnimation *m_shimmer;
    QVariantAnimation *m_flashAnimation;
    double m_phase = 0;
    double m_flash = 0;
};

} // namespace quorin::ui
