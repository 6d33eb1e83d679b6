/*
 * Builds a search bar from an icon or a caller's leading widget, a line edit and a clear button,
 * and passes text changes, Return and clear taps to the callbacks in its settings. The line edit
 * is either supplied by the caller or made here, which decides whether the initial text is applied
 * and when the clear button shows. The field paints the bar's background itself, behind its
 * children.
 */
#include "app/ui/search_field.h"

#include "app/ui/app_icons.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace quorin::ui {

QColor searchIconColor()
{
    return isDarkMode() ? themeOnBackgroundColor() : currentTheme().colorScheme.shadow;
}

SearchField::SearchField(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings)), m_ownController(m_settings.controller == nullptr)
{
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    styleMargins(this, outer, m_settings.padding);
    m_bar = new QWidget(this);
    styleFixedHeight(m_bar, 32);
    outer->addWidget(m_bar);

    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (m_settings.leading) {
        row->addWidget(m_settings.leading(), 0, Qt::AlignVCenter);
    } else {
        addStyledSpacing(this, row, 12);
        m_icon = new IconView(kSearchGlyph, 14, ThemeColor(&searchIconColor), m_bar);
        m_spinner = new LoadingSpinner(14, ThemeColor(&searchIconColor), m_bar);
        m_spinner->hide();
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    }

    m_input = m_settings.controller ? m_settings.controller : new QLineEdit;
    // The bar becomes the Qt parent, so a caller's line edit is destroyed along with this field.
    m_input->setParent(m_bar);
    // A caller's input keeps the text it already holds. The text is set before textChanged is
    // connected, so onChanged does not hear about the initial text.
    if (m_ownController)
        m_input->setText(m_settings.initialText);
    m_input->setPlaceholderText(m_settings.hint);
    m_input->setFrame(false);
    onStyleChanged(m_input, [input = m_input] {
        input->setFont(bodyLargeTextStyle().font());
        QPalette palette = themePalette(themeOnBackgroundColor(), Qt::transparent);
        palette.setColor(QPalette::PlaceholderText, surfaceTintColor());
        input->setPalette(palette);
        input->setTextMargins(ipx(8), 0, ipx(8), 0);
        input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
    });
    row->addWidget(m_input, 1, Qt::AlignVCenter);
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_settings.onChanged)
            m_settings.onChanged(text);
        updateClear();
    });
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        if (m_settings.onSubmitted)
            m_settings.onSubmitted(m_input->text());
    });

    QuorinButtonStyle clearStyle;
    clearStyle.padding = QMarginsF(6, 6, 6, 6);
    clearStyle.hoverColor = ThemeColor(QColor(Qt::transparent));
    m_clear = new QuorinButton(clearStyle, QuorinButtonAnimationType::scaleAndOpacity, m_bar);
    m_clear->setObjectName(QStringLiteral("searchClear"));
    m_clear->setChild(new IconView(kCloseGlyph, 14, ThemeColor(&searchIconColor)));
    // Emptying the input is the callback's business.
    m_clear->onTap = [this] {
        if (m_settings.onClear)
            m_settings.onClear();
    };
    m_clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    addStyledSpacing(this, row, 6);
    updateClear();
    onStyleChanged(this, [this] { update(); });
}

void SearchField::updateClear()
{
    // With showClear the button stays even over an empty input. Without it, the button follows the
    // text of a caller's input and stays hidden for an input made here.
    const bool visible = m_settings.showClear || (!m_ownController && !m_input->text().isEmpty());
    m_clear->setVisible(visible);
}

void SearchField::setLoading(std::optional<bool> loading)
{
    // With a leading widget from the caller neither the icon nor the spinner was made, so there is
    // nothing to switch.
    if (!m_icon)
        return;
    const bool spin = loading.value_or(false);
    m_icon->setVisible(!spin);
    m_spinner->setVisible(spin);
}

bool SearchField::isShowingSpinner() const
{
    // isHidden() tells whether the spinner itself was hidden, so the answer also holds while the
    // field is not on screen, when isVisible() would be false.
    return m_spinner && !m_spinner->isHidden();
}

void SearchField::showEvent(QShowEvent *)
{
    // Runs at each show, so a field that is hidden and shown again asks for the focus again.
    if (m_settings.autofocus)
        m_input->setFocus();
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the bar's rectangle is filled; the padding around it keeps the background of whatever
    // lies behind.
    path.addRoundedRect(QRectF(m_bar->geometry()), px(8), px(8));
    painter.fillPath(path, themeOutlineColor());
}

} // namespace quorin::ui
