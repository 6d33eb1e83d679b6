/*
 * Turns typed text into a stored bookmark and shows the popup in which that happens. Text from the
 * link field is completed and checked; a valid address starts two lookups, one for the page's
 * title and one for its icon, and their answers flow back through the model into the title field
 * and the icon area. A generation number ties each answer to the typing that asked for it. The
 * model holds the editing state and writes the list, while the widget forwards input and redraws
 * on the model's signals. A stored or deleted entry closes the popup; a refused one leaves it
 * open.
 */
#include "app/shell/quick_link_editor.h"

#include "app/shell/quick_link_lookup.h"
#include "app/shell/quick_links.h"
#include "app/ui/app_icons.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/network_image_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QHostAddress>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quorin::shell {

namespace {

constexpr char32_t kDeleteGlyph = 59594;
constexpr char32_t kConfirmGlyph = 59414;
constexpr char32_t kCancelGlyph = 59423;

// Expects the ASCII form of a host with at least two labels, so "localhost" fails. The split keeps
// empty parts, which match no label pattern, so "a..com" and the trailing dot of "example.com."
// fail too. The last label must be letters or an "xn--" form: "example.c1" is refused.
bool hasTopLevelDomain(const QString &asciiHost)
{
    static const QRegularExpression label(QStringLiteral("^(?!-)[a-z0-9-]{1,63}(?<!-)$"));
    static const QRegularExpression tld(QStringLiteral("^([a-z]{2,63}|xn--[a-z0-9-]{1,59})$"));
    const QStringList labels = asciiHost.toLower().split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QString &part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return tld.match(labels.last()).hasMatch();
}

// Keeps a lookup that failed apart from one that succeeded and found nothing. Neither has a value,
// but the icon callback clears the icon in the second case alone.
struct LookupAnswer {
    bool succeeded = false;
    std::optional<QString> value;
};

using Lookup = QCoro::Task<std::optional<QString>> (QuickLinkLookups::*)(QUrl);

// Runs one lookup, keeping the lookups alive for as long as it runs; never throws.
QCoro::Task<LookupAnswer> runLookup(std::shared_ptr<QuickLinkLookups> lookups, Lookup lookup, QUrl page)
{
    LookupAnswer answer;
    try {
        // The parameters are taken by value, so the coroutine's frame owns the shared pointer and
        // the address while the lookup is suspended.
        auto running = ((*lookups).*lookup)(page);
        answer.value = co_await running;
        answer.succeeded = true;
    } catch (...) {
        answer.succeeded = false;
    }
    co_return answer;
}

// The form's and the action bar's filled, rounded, shadowed box.
class PopupBox : public QWidget {
public:
    PopupBox(double radius, QWidget *parent = nullptr) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // The shadow is painted first so that the fill covers the part of it under the box.
        ui::paintBoxShadow(painter, box, ui::px(m_radius), ui::popupShadow());
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::themeScrimColor());
        painter.drawRoundedRect(box, ui::px(m_radius), ui::px(m_radius));
    }

private:
    double m_radius;
};

// The right padding is added to the width, so the icon keeps an area of 24 by 24: a padding of 4
// makes the button 28 wide.
ui::QuorinButton *actionButton(char32_t glyph, const QString &label, ui::KeyList keys, QList<ui::KeyList> alternatives,
                               double rightPadding, std::function<bool()> action, QWidget *parent)
{
    ui::QuorinButtonStyle style;
    style.width = 24 + rightPadding;
    style.height = 24;
    style.padding = QMarginsF(0, 0, rightPadding, 0);
    style.borderRadius = 4;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setChild(new ui::IconView(glyph, 14, ui::ThemeColor(&ui::themeOnInverseSurfaceColor)));
    ui::QuorinButtonTooltip tooltip;
    tooltip.whileEditing = true;
    ui::QuorinButtonTooltipItem item(std::move(keys), label);
    item.alternatives = std::move(alternatives);
    item.action = std::move(action);
    tooltip.items = {item};
    button->setOptions(tooltip);
    // A tap reads the action from the button's options at that moment, so the tap and the tooltip
    // item share one action.
    button->onTap = [button] {
        const std::optional<ui::QuorinButtonTooltip> &options = button->options();
        if (options && !options->items.isEmpty() && options->items.first().action)
            options->items.first().action();
    };
    return button;
}

void styleField(QLineEdit *field, double verticalPadding, const QString &hint)
{
    field->setFrame(false);
    field->setPlaceholderText(hint);
    // Font, colours and margins are computed inside the callback; values taken once outside it
    // would go stale after a style change.
    ui::onStyleChanged(field, [field, verticalPadding] {
        field->setFont(ui::titleSmallTextStyle().font());
        QPalette palette = ui::themePalette(ui::themeOutlineVariantColor(), Qt::transparent);
        palette.setColor(QPalette::PlaceholderText, ui::surfaceTintColor());
        field->setPalette(palette);
        field->setTextMargins(0, ui::ipx(verticalPadding), 0, ui::ipx(verticalPadding));
        field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
    });
}

} // namespace

std::optional<QString> completeQuickLink(const QString &typed)
{
    QString text = typed;
    if (!text.startsWith(QLatin1String("https://")) && !text.startsWith(QLatin1String("http://")))
        text = QStringLiteral("https://") + text;
    const qsizetype www = text.indexOf(QLatin1String("://www."));
    if (www >= 0)
        text.replace(www, 7, QStringLiteral("://"));
    // Strict mode refuses malformed text that the default tolerant mode would repair. That matters
    // because the text is returned, not the parsed address.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.hasFragment())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    // Full encoding turns an international name into its "xn--" form, which the ASCII patterns can
    // match. A QHostAddress that is not null means a literal IP address, and those are refused.
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char('_')) || !QHostAddress(host).isNull() || !hasTopLevelDomain(host))
        return std::nullopt;
    return text;
}

// Opening starts no lookup, so an existing entry can be confirmed at once. Members initialise in
// declaration order, so `m_fields` must stay declared before the members copied from it.
// `providers` is held by reference and has to outlive the model.
QuickLinkEditorModel::QuickLinkEditorModel(state::ProviderContainer &providers, QuickLinkEditorFields fields,
                                           QObject *parent)
    : QObject(parent), m_providers(providers), m_fields(std::move(fields)),
      m_lookups(providers.read(quickLinkLookupsProvider)), m_link(m_fields.link), m_title(m_fields.title),
      m_favicon(m_fields.favicon)
{
}

QuickLinkEditorModel::~QuickLinkEditorModel() = default;

void QuickLinkEditorModel::onLinkChanged(const QString &text)
{
    const std::optional<QString> link = completeQuickLink(text);
    if (!link) {
        m_link.reset();
        m_title.reset();
        m_favicon.reset();
        // No lookup belongs to an address that is not there.
        ++m_lookupGeneration;
        // Cleared here because outdated answers return before they reach lookupEnded.
        m_loading = false;
        Q_EMIT changed();
        return;
    }
    // Raised before the lookups start, so that an answer delivered at once can still clear it.
    m_loading = true;
    m_link = link;
    startLookups(*link);
    Q_EMIT changed();
}

// Starts both lookups under a new generation and sets the count back to 2. If a second address
// follows while the first is pending, the answers of generation 1 return without counting, and
// loading ends after the two of generation 2. Passing `this` as context keeps the callbacks from
// running once the model is destroyed.
void QuickLinkEditorModel::startLookups(const QString &link)
{
    const QUrl page(link, QUrl::StrictMode);
    const quint64 generation = ++m_lookupGeneration;
    m_pendingLookups = 2;
    QCoro::connect(runLookup(m_lookups, &QuickLinkLookups::pageTitle, page), this, [this, generation](LookupAnswer answer) {
        if (generation != m_lookupGeneration)
            return;
        // A found title replaces the current one, typed or not; a failed or empty answer leaves it
        // alone.
        if (answer.succeeded && answer.value && !answer.value->isEmpty()) {
            m_title = answer.value;
            Q_EMIT titleReplaced(*answer.value);
        }
        lookupEnded();
    });
    QCoro::connect(runLookup(m_lookups, &QuickLinkLookups::bestIcon, page), this, [this, generation](LookupAnswer answer) {
        if (generation != m_lookupGeneration)
            return;
        if (answer.succeeded)
            m_favicon = answer.value;
        lookupEnded();
    });
}

void QuickLinkEditorModel::lookupEnded()
{
    // Failed lookups count down too, so a page that cannot be reached does not leave the editor
    // loading.
    if (--m_pendingLookups == 0)
        m_loading = false;
    Q_EMIT changed();
}

// Emits no `changed`, since refresh reads nothing that depends on the title. An emptied field is
// kept as an empty string, which quickLinkLabel treats like a missing title.
void QuickLinkEditorModel::setTitle(const QString &title)
{
    m_title = title;
}

// Reads the list at the time of the call, which may differ from the one the editor opened on. An
// index that is absent or out of range removes nothing.
QList<QuickLink> QuickLinkEditorModel::linksWithoutEditedEntry() const
{
    QList<QuickLink> links = currentQuickLinks(m_providers);
    if (m_fields.index && *m_fields.index >= 0 && *m_fields.index < links.size())
        links.removeAt(*m_fields.index);
    return links;
}

// With [A, B, C] and index 1, the stored list is [A, C, B'], B' being the edited entry; without an
// index it is [A, B, C, B'].
bool QuickLinkEditorModel::confirm()
{
    if (!canConfirm())
        return false;
    QList<QuickLink> links = linksWithoutEditedEntry();
    links.append(QuickLink{{QStringLiteral("title"), m_title},
                           {QStringLiteral("link"), m_link},
                           {QStringLiteral("favicon"), m_favicon}});
    storeQuickLinks(m_providers, std::move(links));
    return true;
}

// Edit mode comes from the fields the editor opened on, so deleting works even while the typed
// address is invalid or being looked up.
bool QuickLinkEditorModel::remove()
{
    if (!isEditMode())
        return false;
    storeQuickLinks(m_providers, linksWithoutEditedEntry());
    return true;
}

QuickLinkEditor::QuickLinkEditor(state::ProviderContainer &providers, QuickLinkEditorFields fields, QWidget *parent)
    : QWidget(parent), m_model(new QuickLinkEditorModel(providers, std::move(fields), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *bar = new PopupBox(6, this);
    auto *buttons = new QHBoxLayout(bar);
    if (m_model->isEditMode()) {
        m_delete = actionButton(kDeleteGlyph, QStringLiteral("Delete"),
                                {ui::LogicalKey::control, ui::LogicalKey::backspace},
                                {{ui::LogicalKey::control, ui::LogicalKey::deleteKey}}, 4,
                                [this] {
                                    deleteQuickLink();
                                    return true;
                                },
                                bar);
        buttons->addWidget(m_delete);
    }
    m_confirm = actionButton(kConfirmGlyph, QStringLiteral("Confirm"), {ui::LogicalKey::enter}, {}, 4,
                             [this] {
                                 confirmQuickLink();
                                 return true;
                             },
                             bar);
    m_cancel = actionButton(kCancelGlyph, QStringLiteral("Cancel"), {ui::LogicalKey::escape}, {}, 0,
                            [] {
                                closePopup();
                                return true;
                            },
                            bar);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    column->addWidget(bar, 0, Qt::AlignRight);
    ui::addStyledSpacing(this, column, 8);

    auto *form = new PopupBox(12, this);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setSpacing(0);
    m_linkField = new QLineEdit(form);
    m_linkField->setText(m_model->link().value_or(QString()));
    styleField(m_linkField, 4, QStringLiteral("Link"));
    auto *linkRow = new QHBoxLayout;
    linkRow->addWidget(m_linkField);
    formColumn->addLayout(linkRow);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    m_faviconArea = new QWidget(form);
    auto *faviconLayout = new QHBoxLayout(m_faviconArea);
    faviconLayout->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_faviconArea, 0, Qt::AlignTop);
    m_titleField = new QLineEdit(form);
    m_titleField->setText(m_model->title().value_or(QString()));
    styleField(m_titleField, 3, QStringLiteral("Title (Optional)"));
    titleRow->addWidget(m_titleField, 1, Qt::AlignTop);
    formColumn->addLayout(titleRow);
    column->addWidget(form);

    ui::onStyleChanged(this, [this, buttons, linkRow, titleRow, faviconLayout] {
        ui::styleMargins(this, buttons, QMarginsF(3, 2, 3, 2));
        buttons->setSpacing(0);
        linkRow->setContentsMargins(ui::ipx(16), ui::ipx(16), ui::ipx(16), 0);
        titleRow->setContentsMargins(ui::ipx(16), ui::ipx(14), ui::ipx(16), ui::ipx(16));
        faviconLayout->setContentsMargins(0, 0, 0, 0);
        // The bar is the confirm button's parent. Its 28 is the button's 24 plus margins of 2
        // above and below.
        m_confirm->parentWidget()->setFixedHeight(ui::ipx(28));
    });

    // Connected after the initial texts are set, so filling the link field on opening starts no
    // lookup.
    connect(m_linkField, &QLineEdit::textChanged, m_model, &QuickLinkEditorModel::onLinkChanged);
    // `textEdited` fires for user input alone, so the `setText` caused by `titleReplaced` does not
    // come back through setTitle.
    connect(m_titleField, &QLineEdit::textEdited, m_model, &QuickLinkEditorModel::setTitle);
    connect(m_model, &QuickLinkEditorModel::titleReplaced, m_titleField, &QLineEdit::setText);
    connect(m_model, &QuickLinkEditorModel::changed, this, &QuickLinkEditor::refresh);
    refresh();
}

QuickLinkEditor::~QuickLinkEditor() = default;

void QuickLinkEditor::closePopup()
{
    if (ui::RootHost *root = ui::UiGlobals::rootHost())
        root->pop();
}

// A refused confirm, such as Enter pressed while lookups run, keeps the popup and its text.
void QuickLinkEditor::confirmQuickLink()
{
    if (m_model->confirm())
        closePopup();
}

void QuickLinkEditor::deleteQuickLink()
{
    if (m_model->remove())
        closePopup();
}

// Runs on every `changed`, and so on each keystroke in the link field. The icon area is rebuilt
// when the loading state or the icon differs from what is shown, which lets a spinner keep turning
// while the user types.
void QuickLinkEditor::refresh()
{
    m_confirm->setButtonEnabled(m_model->link().has_value());
    const bool loading = m_model->isLoading();
    const std::optional<QString> favicon = loading ? std::nullopt : m_model->favicon();
    if (m_faviconContent && loading == m_shownLoading && favicon == m_shownFavicon)
        return;
    m_shownLoading = loading;
    m_shownFavicon = favicon;
    delete m_faviconContent;
    m_faviconContent = nullptr;
    QWidget *picture = nullptr;
    if (loading)
        picture = new ui::LoadingSpinner(18, ui::ThemeColor(&ui::themeSecondaryColor));
    else if (favicon)
        picture = new ui::NetworkImageView(*favicon, 18, 18);
    // Made even without a picture, so that the early return above can apply next time. The gap of
    // 8 comes with a picture; without one the title starts at the left edge.
    m_faviconContent = new QWidget(m_faviconArea);
    auto *row = new QHBoxLayout(m_faviconContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (picture) {
        row->addWidget(picture);
        ui::addStyledSpacing(m_faviconContent, row, 8);
    }
    m_faviconArea->layout()->addWidget(m_faviconContent);
}

} // namespace quorin::shell
