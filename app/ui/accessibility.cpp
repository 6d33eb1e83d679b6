#include "app/ui/accessibility.h"

#include "app/core/text_case.h"
#include "app/ui/accessible_rows.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/keyed_list_accessible.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/widget_part_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextItem>

#include <climits>
#include <cmath>

namespace quorin::ui {

namespace {

constexpr char kRoleProperty[] = "quorinAccessibleRole";

bool isPrivateUse(char32_t code)
{
    return (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
}

// Keeps the words of every text run drawn; draws nothing.
class TextCaptureEngine final : public QPaintEngine {
public:
    TextCaptureEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &position, const QTextItem &item) override
    {

        QString text;
        for (const char32_t code : item.text().toUcs4()) {
            if (!isPrivateUse(code))
                text += QString::fromUcs4(&code, 1);
        }
        if (text.isEmpty())
            return;
        const QTransform transform = painter() ? painter()->combinedTransform() : QTransform();
        const QPointF at = transform.map(position);
        const double width = item.width() * std::hypot(transform.m11(), transform.m12());
        if (!m_runs.isEmpty()) {
            Run &last = m_runs.last();
            // Another script or font of the same line, drawn on from where the last ended.
            if (std::abs(at.y() - last.baseline) < 0.5 && std::abs(at.x() - last.end) < 1.5) {
                last.text += text;
                last.end = at.x() + width;
                return;
            }
            // The next line of a wrapped paragraph: the same font, one line further down,
            // from the same left edge.
            const double step = at.y() - last.baseline;
            const QFontMetricsF metrics(item.font());
            // (Laid-out lines stand on whole pixels.)
            const bool nextLine = step > metrics.height() - 0.5 && step < std::ceil(metrics.lineSpacing()) + 1.0;
            if (nextLine && item.font() == last.font && std::abs(at.x() - last.start) < 1.5) {
                if (!last.text.back().isSpace())
                    last.text += QLatin1Char(' ');
                last.text += text;
                last.baseline = at.y();
                last.end = at.x() + width;
                return;
            }
        }
        m_runs.append(Run{text, item.font(), at.y(), at.x(), at.x() + width});
    }

    QString joined() const
    {
        QStringList parts;
        for (const Run &run : m_runs) {
            const QString text = run.text.simplified();
            if (!text.isEmpty())
                parts << text;
        }
        return parts.join(QStringLiteral(", "));
    }

private:
    struct Run {
        QString text;
        QFont font;
        double baseline;
        double start;
        double end;
    };
    QList<Run> m_runs;
};

class TextCaptureDevice final : public QPaintDevice {
public:
    explicit TextCaptureDevice(QSize size) : m_size(size.expandedTo(QSize(1, 1))) {}
    ~TextCaptureDevice() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QString joined() const { return m_engine.joined(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The screen's resolution, so that fonts measure as they do on screen.
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return qRound(m_size.width() * 25.4 / dpi);
        case PdmHeightMM: return qRound(m_size.height() * 25.4 / dpi);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    mutable TextCaptureEngine m_engine;
};

QString labelText(const QLabel *label)
{
    const QString text = label->text();
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

// A control inside the button that assistive tools reach on their own.
bool isOwnControl(const QWidget *widget)
{
    return qobject_cast<const QuorinButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
           || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget);
}

// The texts that `widget`'s content shows, in child order; nested controls read out
// their own.
void collectShownTexts(const QWidget *widget, const QWidget *button, QStringList &out)
{
    for (const QObject *object : widget->children()) {
        const auto *child = qobject_cast<const QWidget *>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(button) || isOwnControl(child))
            continue;
        if (!child->accessibleName().isEmpty()) {
            out << child->accessibleName();
        } else if (const auto *text = qobject_cast<const TextLabel *>(child)) {
            out << text->text();
        } else if (const auto *label = qobject_cast<const QLabel *>(child)) {
            out << labelText(label);
        } else if (child->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()) {
            // A face that paints its words itself.
            QWidget *face = const_cast<QWidget *>(child);
            // A layer over the face (a fade, a clip) would hand over its last picture in
            // pixels; the face paints itself without it for the reading.
            QGraphicsEffect *layer = face->graphicsEffect();
            const bool layered = layer && layer->isEnabled();
            if (layered)
                layer->setEnabled(false);
            out << paintedText([face](QPainter &painter) { face->render(&painter, QPoint(), QRegion(),
                                                                          QWidget::DrawChildren); },
                               QSizeF(face->size()));
            if (layered)
                layer->setEnabled(true);
        } else {
            collectShownTexts(child, button, out);
        }
    }
}

QString tooltipName(const QuorinButtonTooltip &tooltip)
{
    if (tooltip.titleSpan)
        return tooltip.titleSpan->plainText().simplified();
    if (tooltip.title)
        return tooltip.title->simplified();
    QStringList labels;
    for (const QuorinButtonTooltipItem &item : tooltip.items) {
        if (!item.label.isEmpty())
            labels << (tooltip.keepCase ? item.label : toSentenceCase(item.label));
    }
    return labels.join(QStringLiteral(", "));
}

// A QuorinButton: named by what it shows or by its tooltip, pressed as a tap.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QuorinButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override { return accessibleRoleOf(widget(), QAccessible::Button); }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: return accessibleButtonName(button());
        case QAccessible::Description: {
            if (!widget()->accessibleDescription().isEmpty())
                return widget()->accessibleDescription();
            // The tooltip's full text, shortcuts included, when it says more than the name.
            if (!button()->options())
                return {};
            const QString tip = tooltipMessage(*button()->options()).plainText().simplified();
            return tip == text(QAccessible::Name) ? QString() : tip;
        }
        default: return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (!button()->isButtonEnabled())
            state.disabled = true;
        if (button()->isSelected())
            state.selected = true;
        // Shown, but with nothing of it on screen (folded to no height, scrolled away).
        if (!state.invisible && widget()->isVisible() && widget()->visibleRegion().isEmpty())
            state.offscreen = true;
        return state;
    }

    // A button whose content holds no control of its own reads as one: its content's texts
    // are its name.
    int childCount() const override { return holdsControls() ? QAccessibleWidget::childCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return holdsControls() ? QAccessibleWidget::child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return holdsControls() ? QAccessibleWidget::indexOfChild(child) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        return holdsControls() ? QAccessibleWidget::childAt(x, y) : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (canPress())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            if (canPress())
                button()->pressAsTap();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name != pressAction() || !button()->options())
            return QAccessibleWidget::keyBindingsForAction(name);
        QStringList keys;
        for (const QuorinButtonTooltipItem &item : button()->options()->items) {
            if (!item.keys.isEmpty())
                keys << shortcutLineText(item);
        }
        return keys;
    }

private:
    QuorinButton *button() const { return static_cast<QuorinButton *>(widget()); }

    bool canPress() const { return button()->isButtonEnabled() && !button()->isInert() && button()->isVisible(); }

    bool holdsControls() const
    {
        const QList<QWidget *> inside = widget()->findChildren<QWidget *>();
        return std::any_of(inside.begin(), inside.end(), [this](const QWidget *w) {
            return isOwnControl(w) && w->isVisibleTo(widget());
        });
    }
};

// Painted text: read out as its words.
class TextLabelAccessible : public QAccessibleWidget {
public:
    explicit TextLabelAccessible(TextLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<TextLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// A text with links in it: read as its words, each link a child that opens as a click on it does.
struct TextLink {
    QString href;
    QString text;
};

QList<TextLink> linksOf(const QLabel *label)
{
    QList<TextLink> links;
    QTextDocument document;
    document.setHtml(label->text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            // A link split over fragments (a change of style inside it) reads as one.
            if (!links.isEmpty() && links.last().href == format.anchorHref())
                links.last().text += fragment.text();
            else
                links.append({format.anchorHref(), fragment.text()});
        }
    }
    for (TextLink &link : links)
        link.text = link.text.simplified();
    return links;
}

bool hasLinks(const QLabel *label)
{
    return label->textFormat() != Qt::PlainText && label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive);
}

class TextLinkAccessible : public PressableWidgetPart {
public:
    TextLinkAccessible(QLabel *label, int index) : PressableWidgetPart(label), m_index(index) {}

    bool isValid() const override { return label() && m_index < linksOf(label()).size(); }
    QString text(QAccessible::Text kind) const override
    {
        const TextLink link = this->link();
        if (kind == QAccessible::Name)
            return link.text;
        return kind == QAccessible::Value ? link.href : QString();
    }
    QRect rect() const override
    {
        return label() ? QRect(label()->mapToGlobal(QPoint(0, 0)), label()->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.linked = true;
        if (!label() || !label()->isVisible())
            state.invisible = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        const TextLink link = this->link();
        if (name == pressAction() && label() && label()->isVisible() && !link.href.isEmpty())
            Q_EMIT label()->linkActivated(link.href);
    }

private:
    QLabel *label() const { return static_cast<QLabel *>(owner()); }
    TextLink link() const
    {
        const QList<TextLink> links = label() ? linksOf(label()) : QList<TextLink>();
        return m_index < links.size() ? links[m_index] : TextLink{};
    }

    int m_index;
};

class LinkedTextAccessible : public QAccessibleWidget {
public:
    explicit LinkedTextAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    ~LinkedTextAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_links))
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return labelText(label()).simplified();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return int(linksOf(label()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (m_links.size() <= index)
            m_links.append(QAccessible::registerAccessibleInterface(new TextLinkAccessible(label(), int(m_links.size()))));
        return QAccessible::accessibleInterface(m_links[index]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < m_links.size(); ++i) {
            if (QAccessible::accessibleInterface(m_links[i]) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

private:
    QLabel *label() const { return static_cast<QLabel *>(widget()); }

    mutable QList<QAccessible::Id> m_links;
};

// How the controls that features paint themselves read, by widget.
using AccessibleMaker = std::function<QAccessibleInterface *(QWidget *)>;
QHash<const QObject *, AccessibleMaker> &featureControls()
{
    static QHash<const QObject *, AccessibleMaker> controls;
    return controls;
}

void setFeatureControl(QWidget *widget, AccessibleMaker maker)
{
    if (!widget)
        return;
    if (!featureControls().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { featureControls().remove(widget); });
    featureControls().insert(widget, std::move(maker));
}

// A tooltip's words before the shortcut it names: "Bold (Ctrl+B)" reads "Bold".
QString tooltipWords(const QString &tooltip)
{
    QString words = tooltip.simplified();
    if (words.endsWith(QLatin1Char(')'))) {
        const qsizetype open = words.lastIndexOf(QLatin1String(" ("));
        if (open > 0)
            words.truncate(open);
    }
    return words;
}

class FeatureControlAccessible : public QAccessibleWidget {
public:
    FeatureControlAccessible(QWidget *widget, AccessibleControl control)
        : QAccessibleWidget(widget, control.role), m_control(std::move(control))
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: {
            if (m_control.name) {
                if (const QString name = m_control.name(); !name.isEmpty())
                    return name;
            }
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return tooltipWords(widget()->toolTip());
        }
        case QAccessible::Description: {
            if (!widget()->accessibleDescription().isEmpty())
                return widget()->accessibleDescription();
            const QString tip = widget()->toolTip().simplified();
            return tip == text(QAccessible::Name) ? QString() : tip;
        }
        default: return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (m_control.checked) {
            state.checkable = true;
            state.checked = m_control.checked();
        }
        if (!state.invisible && widget()->isVisible() && widget()->visibleRegion().isEmpty())
            state.offscreen = true;
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (canPress())
            names << ownAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == ownAction()) {
            if (canPress())
                m_control.press();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QString ownAction() const { return m_control.checked ? toggleAction() : pressAction(); }
    bool canPress() const { return m_control.press && widget()->isVisible() && widget()->isEnabled(); }

    AccessibleControl m_control;
};

QAccessibleInterface *designSystemAccessible(const QString &, QObject *object)
{
    // Asked for every object that takes the focus, the web engine's items among them:
    // only widgets are ours.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *button = qobject_cast<QuorinButton *>(object))
        return new ButtonAccessible(button);
    if (const auto control = featureControls().constFind(object); control != featureControls().cend())
        return (*control)(static_cast<QWidget *>(object));
    if (auto *label = qobject_cast<TextLabel *>(object))
        return new TextLabelAccessible(label);
    if (auto *list = qobject_cast<KeyedListArea *>(object))
        return createKeyedListAccessible(list);
    if (auto *label = qobject_cast<QLabel *>(object); label && hasLinks(label))
        return new LinkedTextAccessible(label);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(designSystemAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    if (widget)
        widget->setProperty(kRoleProperty, int(role));
}

QAccessible::Role accessibleRoleOf(const QWidget *widget, QAccessible::Role fallback)
{
    const QVariant role = widget ? widget->property(kRoleProperty) : QVariant();
    return role.isValid() ? QAccessible::Role(role.toInt()) : fallback;
}

QString paintedText(const std::function<void(QPainter &)> &paint, QSizeF size)
{
    TextCaptureDevice device(size.toSize());
    {
        QPainter painter(&device);
        paint(painter);
    }
    return device.joined();
}

void setAccessibleControl(QWidget *widget, AccessibleControl control)
{
    setFeatureControl(widget, [control = std::move(control)](QWidget *w) { return new FeatureControlAccessible(w, control); });
}

void setAccessibleRows(QWidget *list, AccessibleRows rows)
{
    setFeatureControl(list, [rows = std::move(rows)](QWidget *w) { return createRowsAccessible(w, rows); });
}

QString accessibleButtonName(const QWidget *button)
{
    if (!button)
        return {};
    if (!button->accessibleName().isEmpty())
        return button->accessibleName();
    QStringList shown;
    collectShownTexts(button, button, shown);
    shown.removeIf([](const QString &text) { return text.trimmed().isEmpty(); });
    if (!shown.isEmpty())
        return shown.join(QStringLiteral(" ")).simplified();
    if (const auto *quorin = qobject_cast<const QuorinButton *>(button); quorin && quorin->options())
        return tooltipName(*quorin->options());
    return {};
}

} // namespace quorin::ui
